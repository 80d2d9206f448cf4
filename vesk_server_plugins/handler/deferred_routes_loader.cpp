/*
 * Runs one background thread for each plug-in with deferred routes, which loads, publishes and
 * retries until it succeeds or is stopped. The threads, the stop flag and the count of first tries
 * share one mutex, and one condition variable serves both the pauses and wait(). Loading and
 * publishing run without that mutex, so a slow load holds up neither another thread nor a caller
 * of start().
 */
#include "vesk_server_plugins/handler/deferred_routes_loader.hpp"

#include <algorithm>
#include <exception>

#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/handler/remote_plugin.hpp"

namespace vesk_server_plugins::handler {
namespace {

// How often a pausing thread looks whether another handler's load brought the tools.
constexpr std::chrono::milliseconds kLookInterval{1000};

}  // namespace

bool DeferredRoutesLoader::start(vesk_core::plugin::Plugin& plugin, Publish publish) {
    auto* deferred = dynamic_cast<DeferredRoutes*>(&plugin);
    if (deferred == nullptr) return false;
    std::string name = plugin.name();
    auto router = plugin.injected<Router>();
    std::lock_guard lock(mutex_);
    // After stop() has taken the thread list, that call would not join a new thread, so none is
    // started. The answer stays true because the plug-in does have deferred routes.
    if (stopping_) return true;
    // Counted before the thread exists, so a wait() right after start() cannot miss it.
    ++first_tries_pending_;
    // The thread holds the router by shared pointer but the plug-in by raw pointer: the plug-in
    // must live until stop() has returned.
    threads_.emplace_back([this, deferred, name = std::move(name), router = std::move(router),
                           publish = std::move(publish)] {
        auto& log = vesk_core::log::root();
        bool first = true;
        auto pause = pauses_.first;
        while (true) {
            bool loaded = false;
            try {
                loaded = deferred->ensure_tools_loaded();
                if (loaded) {
                    publish(name, router);
                } else {
                    log.error("Failed to load tools for {}", name);
                }
            } catch (const std::exception& error) {
                // Nobody waits on this thread for an answer: the log is where a failure shows.
                log.error("Publishing the loaded routes of {} failed: {}", name, vesk_core::log::log_text_of(error));
                loaded = true;  // the tools are there; publishing them again would fail alike
            }
            // Comes after publishing, so wait() returns with the routes handed over, and before
            // the return below, so a successful load is counted off too.
            if (first) {
                first_try_done();
                first = false;
            }
            if (loaded) return;
            log.warn("Trying to load the tools of {} again in {:.0f} s", name,
                     std::chrono::duration<double>(pause).count());
            // Wakes at least once a second to see whether another handler's load brought them.
            auto left = pause;
            // Tools brought by another load only end the pause; the next round of the outer loop
            // publishes them.
            while (left.count() > 0 && !deferred->tools_held()) {
                const auto slice = std::min(left, kLookInterval);
                if (!pause_for(slice)) return;
                left -= slice;
            }
            // With the default pauses the waits run 2, 4, 8 and so on to 256 s, then stay at 300
            // s.
            pause = std::min(pause * 2, pauses_.longest);
        }
    });
    return true;
}

bool DeferredRoutesLoader::pause_for(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    // The predicate keeps a spurious wake-up, or the notification of another plug-in's first try,
    // from cutting the pause short.
    return !changed_.wait_for(lock, pause, [this] { return stopping_; });
}

void DeferredRoutesLoader::first_try_done() {
    {
        std::lock_guard lock(mutex_);
        --first_tries_pending_;
    }
    changed_.notify_all();
}

void DeferredRoutesLoader::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return first_tries_pending_ == 0; });
}

void DeferredRoutesLoader::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // The threads are joined outside the lock because they take the same mutex in pause_for
        // and first_try_done; joining under it would deadlock. A second stop() finds the list
        // empty.
        threads.swap(threads_);
    }
    changed_.notify_all();
    for (auto& thread : threads) {
        if (thread.joinable()) thread.join();
    }
}

}  // namespace vesk_server_plugins::handler
