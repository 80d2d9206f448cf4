#pragma once
// Delivery of finished background results to callers' callback URLs: each URL gets up
// to DEFAULT_MAX_RETRIES POSTs with pauses of DEFAULT_BASE_DELAY * 2^k between them.
// Deliveries run on a small bounded pool of their own, never on the thread that hands
// them over, so a slow or dead URL never holds a request or a task. What is not
// delivered after the last attempt is logged and dropped; nothing is kept for later.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk_core::http_client {
class DestinationPolicy;
}

namespace vesk_server_plugins::common {

inline constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{5000};  // one HTTP attempt
inline constexpr int DEFAULT_MAX_RETRIES = 5;                      // attempts per URL, the first included
inline constexpr std::chrono::milliseconds DEFAULT_BASE_DELAY{500};

class CallbackDelivery;

struct CallbackOptions {
    std::chrono::milliseconds timeout = DEFAULT_TIMEOUT;
    std::chrono::milliseconds base_delay = DEFAULT_BASE_DELAY;
    int max_attempts = DEFAULT_MAX_RETRIES;
    // The pool that sends; the process's shared pool when null.
    CallbackDelivery* delivery = nullptr;
    // The addresses a delivery may connect to; callback_destinations() (callback_url.hpp)
    // when null, read as each URL's delivery starts.
    std::shared_ptr<const vesk_core::http_client::DestinationPolicy> destinations;
};

// Waits `pause`; false when the wait was cut short because delivery is stopping.
using PauseFunction = std::function<bool(std::chrono::milliseconds pause)>;

// POSTs `body` (JSON text) to one URL, retrying every failure (no answer, a time-out,
// a status outside 2xx, a redirect among them: it is not followed) alike. True when an
// attempt got a 2xx status. A URL
// that is not an absolute http or https URL is refused without an attempt, and one
// whose host connects to an address the destinations refuse is logged and failed at
// once, nothing sent. Runs on the calling thread; see CallbackDelivery for the pool.
bool send_callback(const std::string& url, const std::string& body, const CallbackOptions& options,
                   const PauseFunction& pause);

// Per URL of one delivery, in the order given: whether it was delivered.
using DeliveryResult = std::shared_future<std::vector<bool>>;

class CallbackDelivery {
public:
    struct Settings {
        std::size_t threads = 8;
        // Deliveries (one per URL) waiting for a thread; past this a new one is refused
        // and logged rather than queued without bound.
        std::size_t max_queued = 4096;
    };

    explicit CallbackDelivery(Settings settings);
    CallbackDelivery() : CallbackDelivery(Settings{}) {}
    // Stops: pauses are cut short, the attempt in flight ends, waiting deliveries are
    // logged and dropped.
    ~CallbackDelivery();
    CallbackDelivery(const CallbackDelivery&) = delete;
    CallbackDelivery& operator=(const CallbackDelivery&) = delete;

    // The process's pool, made on first use.
    static CallbackDelivery& shared();

    // Queues one send per URL (all start as soon as threads are free) and returns at
    // once; never throws for a URL or the network.
    DeliveryResult deliver(const std::vector<std::string>& urls, std::string body, const CallbackOptions& options);

    void shutdown();

private:
    struct DeliveryState;
    struct Job {
        std::string url;
        std::shared_ptr<const std::string> body;
        CallbackOptions options;
        std::shared_ptr<DeliveryState> state;
        std::size_t index;
    };

    void work();
    bool pause(std::chrono::milliseconds duration);
    static void finish(const Job& job, bool delivered);

    Settings settings_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vesk_server_plugins::common
