#pragma once
// Loading the routes of plug-ins whose routes arrive after construction (remote tools),
// off the start-up path, and handing each loaded route table to the handler that
// publishes it: the HTTP handler registers the new endpoints, the MCP handler the tools.
// One thread per such plug-in. A load that fails or finds nothing is tried again, first
// after RetryPauses::first, then after pauses doubling up to RetryPauses::longest, until
// it loads or the loader stops; meanwhile the thread also looks, at least once a second,
// whether another handler's load has brought the tools, so that both handlers publish
// together. The owner's destruction stops the pauses and waits for loads under way, so a
// publish never outlives the handler it calls.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::handler {

struct RetryPauses {
    std::chrono::milliseconds first{2000};
    std::chrono::milliseconds longest{std::chrono::minutes(5)};
};

class DeferredRoutesLoader {
public:
    using Publish = std::function<void(const std::string& plugin_name, const std::shared_ptr<Router>& router)>;

    explicit DeferredRoutesLoader(RetryPauses pauses = {}) : pauses_(pauses) {}
    DeferredRoutesLoader(const DeferredRoutesLoader&) = delete;
    DeferredRoutesLoader& operator=(const DeferredRoutesLoader&) = delete;
    ~DeferredRoutesLoader() { stop(); }

    // For a plug-in with deferred routes: starts loading them and gives true; once they
    // are there, `publish` gets the plug-in's name and route table. Each failed try is
    // logged ("Failed to load tools for <name>") and publishes nothing. Gives false,
    // starting nothing, for any other plug-in.
    bool start(vesk_core::plugin::Plugin& plugin, Publish publish);

    // Waits until every load started so far has made its first try (and published, when
    // that loaded); later tries go on in the background.
    void wait();
    // Ends the pauses and waits for every thread; loads are not tried again afterwards.
    void stop();

private:
    // Pauses up to `pause`, cut short by stop(); false when stopping.
    bool pause_for(std::chrono::milliseconds pause);
    void first_try_done();

    RetryPauses pauses_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::size_t first_tries_pending_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace vesk_server_plugins::handler
