#pragma once
// The plug-in handlers `vesk serve` publishes plug-ins through (the HTTP handler, the
// MCP handler), made over the application and the host services. This is the one place
// where they are created.
#include <memory>
#include <mutex>
#include <vector>

#include "vesk_core/host/services.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_core/plugin/plugin.hpp"

namespace vesk_app {

using PluginHandlers = std::vector<std::unique_ptr<vesk_core::plugin::PluginHandler>>;

PluginHandlers create_plugin_handlers(vesk_core::http::HttpApplication& app,
                                      const vesk_core::host::HostServices& services);

// Ends the handlers' retries of remote tool loads: call before the plug-ins are destroyed.
void stop_plugin_loads(PluginHandlers& handlers);

// Plug-in classes that arrive while the server runs (the tool hub's apps, listed late)
// made plug-ins of it as those of the start are: their MCP servers made and started,
// then each accepting handler initialises them. Safe beside requests in flight: the
// application and the MCP servers take new endpoints and tools by swapping their tables.
class LatePlugins {
public:
    LatePlugins(PluginHandlers& handlers, vesk_core::plugin::PluginServices services);
    void mount(const std::vector<vesk_core::plugin::PluginClass>& classes);
    std::size_t size() const;

private:
    PluginHandlers& handlers_;
    vesk_core::plugin::PluginServices services_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<vesk_core::plugin::Plugin>> plugins_;
};

}  // namespace vesk_app
