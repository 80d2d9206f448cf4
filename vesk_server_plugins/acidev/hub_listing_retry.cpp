#include "vesk_server_plugins/acidev/hub_listing_retry.hpp"

#include <algorithm>
#include <exception>

#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/acidev/factory.hpp"
#include "vesk_server_plugins/acidev/settings.hpp"

namespace vesk_server_plugins::acidev {

HubListingRetry::HubListingRetry(const vesk_core::ConfigService* config, vesk_core::plugin::PluginRegistry& registry,
                                 Mount mount, handler::RetryPauses pauses)
    : config_(config), registry_(registry), mount_(std::move(mount)), pauses_(pauses), thread_([this] { run(); }) {}

HubListingRetry::~HubListingRetry() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool HubListingRetry::hub_configured(const vesk_core::ConfigService* config) { return !common::read(config, settings::kApiKey).empty(); }

bool HubListingRetry::pause_for(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    return !stop_.wait_for(lock, pause, [this] { return stopping_; });
}

void HubListingRetry::run() {
    auto& log = vesk_core::log::root();
    auto pause = pauses_.first;
    while (true) {
        log.warn("The tool hub named no app; asking again in {:.0f} s", std::chrono::duration<double>(pause).count());
        if (!pause_for(pause)) return;
        pause = std::min(pause * 2, pauses_.longest);
        try {
            const auto added = register_hub_plugins(config_, registry_);
            if (added.empty()) continue;
            std::vector<vesk_core::plugin::PluginClass> classes;
            for (const auto& name : added) classes.push_back(*registry_.find(name));
            mount_(classes);
            log.info("Mounted {} tool-hub plug-in(s) the hub named late", classes.size());
            return;
        } catch (const std::exception& error) {
            // What was registered stays; mounting it again would only fail alike.
            log.error("Mounting the tool hub's plug-ins failed: {}", vesk_core::log::log_text_of(error));
            return;
        }
    }
}

}  // namespace vesk_server_plugins::acidev
