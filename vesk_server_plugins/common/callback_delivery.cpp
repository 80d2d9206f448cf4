#include "vesk_server_plugins/common/callback_delivery.hpp"

#include <spdlog/logger.h>

#include <exception>

#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/redaction/log_line.hpp"
#include "vesk_server_plugins/common/callback_log.hpp"
#include "vesk_server_plugins/common/callback_url.hpp"

namespace vesk_server_plugins::common {
namespace {

// One POST; throws with the failure's text.
void attempt(const std::string& url, const std::string& body, std::chrono::milliseconds timeout,
             const std::shared_ptr<const vesk_core::http_client::DestinationPolicy>& destinations) {
    vesk_core::http_client::HttpRequest request;
    request.destinations = destinations;
    request.method = "POST";
    request.url = url;
    request.body = body;
    request.header("Content-Type", "application/json");
    request.timeout = timeout;
    request.connect_timeout = timeout;
    const auto response = vesk_core::http_client::send(request);
    if (!response.ok()) {
        throw std::runtime_error("HTTP status " + std::to_string(response.status));
    }
}

}  // namespace

bool send_callback(const std::string& url, const std::string& body, const CallbackOptions& options,
                   const PauseFunction& pause) {
    // The caller's address may carry its keys in the query or the user information.
    const std::string shown = vesk_core::redaction::address_for_log(url);
    if (!vesk_core::http_client::is_http_url(url)) {
        callback_log().error("Callback to {} refused: only absolute http and https URLs are delivered", shown);
        return false;
    }
    auto destinations = options.destinations;
    if (!destinations) {
        try {
            destinations = callback_destinations();
        } catch (const std::exception& error) {
            callback_log().error("Callback to {} refused: {}", shown, vesk_core::log::log_text_of(error));
            return false;
        }
    }
    const int attempts = options.max_attempts < 1 ? 1 : options.max_attempts;
    for (int k = 0; k < attempts; ++k) {
        std::string error;
        try {
            attempt(url, body, options.timeout, destinations);
            callback_log().info("Successfully sent callback to {}", shown);
            return true;
        } catch (const vesk_core::http_client::DestinationRefused& refused) {
            // Where the name leads now is no address for us: trying again would not change it.
            callback_log().error("Callback to {} refused: {}", shown, vesk_core::log::log_text_of(refused));
            return false;
        } catch (const std::exception& failure) {
            error = vesk_core::log::log_text_of(failure);
        }
        if (k < attempts - 1) {
            const auto delay = options.base_delay * (1LL << k);
            callback_log().warn("Callback to {} failed (attempt {}/{}): {}. Retrying in {:.1f}s", shown, k + 1, attempts, error,
                           std::chrono::duration<double>(delay).count());
            if (!pause(delay)) {
                callback_log().error("Callback to {} abandoned after {} attempts: delivery is stopping", shown, k + 1);
                return false;
            }
        } else {
            callback_log().error("Callback to {} failed after {} attempts: {}", shown, attempts, error);
        }
    }
    return false;
}

struct CallbackDelivery::DeliveryState {
    std::mutex mutex;
    std::vector<bool> delivered;
    std::size_t remaining;
    std::promise<std::vector<bool>> done;
};

CallbackDelivery::CallbackDelivery(Settings settings) : settings_(settings) {
    callback_log();  // made before the threads so that it outlives them
    const std::size_t count = settings_.threads == 0 ? 1 : settings_.threads;
    threads_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
}

CallbackDelivery::~CallbackDelivery() { shutdown(); }

CallbackDelivery& CallbackDelivery::shared() {
    static CallbackDelivery delivery;
    return delivery;
}

DeliveryResult CallbackDelivery::deliver(const std::vector<std::string>& urls, std::string body,
                                         const CallbackOptions& options) {
    auto state = std::make_shared<DeliveryState>();
    state->delivered.assign(urls.size(), false);
    state->remaining = urls.size();
    DeliveryResult result = state->done.get_future().share();
    if (urls.empty()) {
        state->done.set_value({});
        return result;
    }
    auto shared_body = std::make_shared<const std::string>(std::move(body));
    std::vector<Job> refused;
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < urls.size(); ++i) {
            Job job{urls[i], shared_body, options, state, i};
            if (stopping_ || queue_.size() >= settings_.max_queued) {
                refused.push_back(std::move(job));
            } else {
                queue_.push_back(std::move(job));
            }
        }
    }
    wake_.notify_all();
    for (const auto& job : refused) {
        callback_log().error("Callback to {} dropped: the delivery queue is full or stopping",
                             vesk_core::redaction::address_for_log(job.url));
        finish(job, false);
    }
    return result;
}

void CallbackDelivery::shutdown() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
    threads_.clear();
    for (const auto& job : dropped) {
        callback_log().error("Callback to {} dropped: delivery stopped before it was sent",
                             vesk_core::redaction::address_for_log(job.url));
        finish(job, false);
    }
}

void CallbackDelivery::work() {
    while (true) {
        Job job{};
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        bool delivered = false;
        try {
            delivered = send_callback(job.url, *job.body, job.options,
                                      [this](std::chrono::milliseconds duration) { return pause(duration); });
        } catch (const std::exception& error) {
            callback_log().error("Error in async callback execution for {}: {}",
                                 vesk_core::redaction::address_for_log(job.url), vesk_core::log::log_text_of(error));
        }
        finish(job, delivered);
    }
}

bool CallbackDelivery::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, duration, [this] { return stopping_; });
}

void CallbackDelivery::finish(const Job& job, bool delivered) {
    std::lock_guard lock(job.state->mutex);
    job.state->delivered[job.index] = delivered;
    if (--job.state->remaining == 0) job.state->done.set_value(job.state->delivered);
}

}  // namespace vesk_server_plugins::common
