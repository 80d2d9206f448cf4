#pragma once
// A task application on the Redis engine under a fresh key prefix, with helpers to run
// worker threads in the test process and to look at the queue's keys directly.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/redis/redis_client.hpp"
#include "vesk_core/tasks/redis_task_keys.hpp"
#include "vesk_core/tasks/redis_worker.hpp"
#include "vesk_core/tasks/task_app.hpp"

namespace vesk_test {

class RedisQueue {
public:
    // `visibility_seconds` is short so taken-over messages come back quickly.
    explicit RedisQueue(std::string url, int visibility_seconds = 1);
    // Stops the worker threads and removes every key under the prefix.
    ~RedisQueue();

    const std::string& url() const noexcept { return url_; }
    const std::string& prefix() const noexcept { return prefix_; }
    const vesk_core::tasks::RedisTaskKeys& keys() const noexcept { return keys_; }
    vesk_core::tasks::TaskApp& app() const noexcept { return *app_; }
    const vesk_core::cache::CacheService& cache() const noexcept { return *cache_; }
    std::vector<vesk_core::Json> effects(const std::string& tag) const;
    // The settings a worker process needs to serve this queue.
    std::map<std::string, std::string> worker_env() const;

    // A worker running on a thread of this process until stop_workers().
    void start_worker(std::size_t concurrency = 2, vesk_core::threading::CallLimits limits = {});
    void stop_workers();

    vesk_core::redis::RedisReply command(const std::vector<std::string>& argv) const;
    // Entries on the stream plus entries handed out but not acknowledged.
    long long stream_length() const;
    long long pending() const;

private:
    std::string url_;
    std::string prefix_;
    vesk_core::tasks::RedisTaskKeys keys_;
    std::shared_ptr<vesk_core::ConfigService> config_;
    std::shared_ptr<vesk_core::cache::CacheService> cache_;
    std::shared_ptr<vesk_core::tasks::TaskApp> app_;
    int visibility_seconds_;
    std::vector<std::unique_ptr<vesk_core::tasks::RedisWorker>> workers_;
    std::vector<std::thread> threads_;
};

}  // namespace vesk_test
