#include "vesk_server_plugins/handler/deferred_routes_loader.hpp"

#include <exception>

#include "vesk_core/log/log.hpp"
#include "vesk_server_plugins/handler/remote_plugin.hpp"

namespace vesk_server_plugins::handler {

bool DeferredRoutesLoader::start(vesk_core::plugin::Plugin& plugin, Publish publish) {
    auto* deferred = dynamic_cast<DeferredRoutes*>(&plugin);
    if (deferred == nullptr) return false;
    std::string name = plugin.name();
    auto router = plugin.injected<Router>();
    std::lock_guard lock(mutex_);
    threads_.emplace_back([deferred, name = std::move(name), router = std::move(router), publish = std::move(publish)] {
        auto& log = vesk_core::log::root();
        try {
            if (!deferred->ensure_tools_loaded()) {
                log.error("Failed to load tools for {}", name);
                return;
            }
            publish(name, router);
        } catch (const std::exception& error) {
            // Nobody waits on this thread for an answer: the log is where a failure shows.
            log.error("Publishing the loaded routes of {} failed: {}", name, error.what());
        }
    });
    return true;
}

void DeferredRoutesLoader::wait() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (auto& thread : threads) {
        if (thread.joinable()) thread.join();
    }
}

}  // namespace vesk_server_plugins::handler
