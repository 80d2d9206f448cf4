#pragma once
// Asking the tool hub for its apps again when the listing at start-up failed, timed out
// or came back empty, so that a hub that was down or slow then still gets its plug-ins
// without a restart. A thread of its own asks first after RetryPauses::first, then
// after pauses doubling up to RetryPauses::longest, until the hub names apps; those are
// registered (register_hub_plugins' rules: a taken name or an app name that is no path
// segment is skipped) and handed to `mount`, which makes them plug-ins of the running
// server. Then the thread ends. The destructor ends a pause at once and waits for a
// listing under way (bounded by ACIDEV_LIST_TIMEOUT_SECONDS).
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vesk_core/host_fwd.hpp"
#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/handler/deferred_routes_loader.hpp"

namespace vesk_server_plugins::acidev {

class HubListingRetry {
public:
    using Mount = std::function<void(const std::vector<vesk_core::plugin::PluginClass>& classes)>;

    HubListingRetry(const vesk_core::ConfigService* config, vesk_core::plugin::PluginRegistry& registry, Mount mount,
                    handler::RetryPauses pauses = {});
    ~HubListingRetry();
    HubListingRetry(const HubListingRetry&) = delete;
    HubListingRetry& operator=(const HubListingRetry&) = delete;

    // Whether the hub is set up (ACIDEV_API_KEY), the one case where retrying has a point.
    static bool hub_configured(const vesk_core::ConfigService* config);

private:
    void run();
    bool pause_for(std::chrono::milliseconds pause);

    const vesk_core::ConfigService* config_;
    vesk_core::plugin::PluginRegistry& registry_;
    Mount mount_;
    handler::RetryPauses pauses_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;  // last: started once everything it reads is in place
};

}  // namespace vesk_server_plugins::acidev
