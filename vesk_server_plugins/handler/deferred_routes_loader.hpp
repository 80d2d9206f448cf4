#pragma once
// Loading the routes of plug-ins whose routes arrive after construction (remote tools),
// off the start-up path, and handing each loaded route table to the handler that
// publishes it: the HTTP handler registers the new endpoints, the MCP handler the tools.
// One thread per such plug-in; the owner's destruction waits for loads still under way,
// so a publish never outlives the handler it calls.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::handler {

class DeferredRoutesLoader {
public:
    using Publish = std::function<void(const std::string& plugin_name, const std::shared_ptr<Router>& router)>;

    DeferredRoutesLoader() = default;
    DeferredRoutesLoader(const DeferredRoutesLoader&) = delete;
    DeferredRoutesLoader& operator=(const DeferredRoutesLoader&) = delete;
    ~DeferredRoutesLoader() { wait(); }

    // For a plug-in with deferred routes: starts loading them and gives true; once they
    // are there, `publish` gets the plug-in's name and route table. Loading that fails
    // is logged ("Failed to load tools for <name>") and publishes nothing. Gives false,
    // starting nothing, for any other plug-in.
    bool start(vesk_core::plugin::Plugin& plugin, Publish publish);

    // Waits for every load started so far.
    void wait();

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

}  // namespace vesk_server_plugins::handler
