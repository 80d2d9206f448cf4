#pragma once
// The plug-in handlers `vesk serve` publishes plug-ins through (the HTTP handler, the
// MCP handler), made over the application and the host services. This is the one place
// where they are created.
#include <memory>
#include <vector>

#include "vesk_core/host/services.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_core/plugin/plugin.hpp"

namespace vesk_app {

using PluginHandlers = std::vector<std::unique_ptr<vesk_core::plugin::PluginHandler>>;

PluginHandlers create_plugin_handlers(vesk_core::http::HttpApplication& app,
                                      const vesk_core::host::HostServices& services);

}  // namespace vesk_app
