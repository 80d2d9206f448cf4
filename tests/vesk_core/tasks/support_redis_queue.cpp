/*
 * Runs a task application against a Redis server under a prefix made from a new task id, with
 * workers on threads of the test process. The constructor writes the URL, prefix and visibility
 * timeout into the config first, because the engine's settings and later each worker's options are
 * read back from it. Stream checks and the final cleanup go through command(), apart from the
 * application's own pool.
 */
#include "support_redis_queue.hpp"

#include "support_test_tasks.hpp"
#include "vesk_core/tasks/redis_engine.hpp"
#include "vesk_core/tasks/task_message.hpp"

namespace vesk_test {

// keys_ is built from prefix_, so prefix_ must stay declared before it in the class.
RedisQueue::RedisQueue(std::string url, int visibility_seconds)
    : url_(std::move(url)),
      prefix_("test:" + vesk_core::tasks::new_task_id()),
      keys_(prefix_),
      config_(std::make_shared<vesk_core::ConfigService>()),
      visibility_seconds_(visibility_seconds) {
    config_->set_override("VESK_REDIS_URL", url_);
    config_->set_override("VESK_TASK_PREFIX", prefix_);
    config_->set_override("VESK_TASK_VISIBILITY_TIMEOUT", std::to_string(visibility_seconds));
    cache_ = vesk_core::cache::CacheService::redis(url_);
    const auto settings = vesk_core::tasks::TaskSettings::from_config(*config_);
    app_ = std::make_shared<vesk_core::tasks::TaskApp>(
        config_, cache_,
        std::make_unique<vesk_core::tasks::RedisEngine>(vesk_core::redis::RedisPool::create(url_, 4), settings));
}

RedisQueue::~RedisQueue() {
    // Workers end first, so none can write a key behind the scan.
    stop_workers();
    try {
        std::string cursor = "0";
        do {
            const auto reply = command({"SCAN", cursor, "MATCH", prefix_ + ":*", "COUNT", "1000"});
            // A page may be empty while the cursor is not yet "0", so only the cursor ends the
            // loop.
            cursor = reply.elements.at(0).str;
            std::vector<std::string> del{"DEL"};
            for (const auto& key : reply.elements.at(1).elements) del.push_back(key.str);
            // DEL without a key is an error in Redis, so an empty page sends nothing.
            if (del.size() > 1) command(del);
        } while (cursor != "0");
    } catch (const std::exception&) {
        // The server may be gone already (restart tests); nothing to clean then.
    }
}

std::vector<vesk_core::Json> RedisQueue::effects(const std::string& tag) const {
    return tasks::effects(*cache_, prefix_, tag);
}

std::map<std::string, std::string> RedisQueue::worker_env() const {
    return {{"VESK_REDIS_URL", url_},
            {"VESK_TASK_PREFIX", prefix_},
            {"VESK_TASK_VISIBILITY_TIMEOUT", std::to_string(visibility_seconds_)}};
}

void RedisQueue::start_worker(std::size_t concurrency, vesk_core::threading::CallLimits limits) {
    const auto settings = vesk_core::tasks::TaskSettings::from_config(*config_);
    auto options = vesk_core::tasks::WorkerOptions::from_settings(settings, concurrency);
    options.call_limits = limits;
    workers_.push_back(std::make_unique<vesk_core::tasks::RedisWorker>(*app_, vesk_core::redis::RedisUrl::parse(url_),
                                                                       keys_, options));
    // The thread takes the plain pointer, which stays valid when workers_ grows and moves its
    // unique_ptrs.
    auto* worker = workers_.back().get();
    threads_.emplace_back([worker] { worker->run(); });
}

void RedisQueue::stop_workers() {
    // All workers are told to stop before the first join, so they wind down together. They are
    // destroyed only after their threads end, and the cleared lists let the destructor call this
    // again.
    for (auto& worker : workers_) worker->stop();
    for (auto& thread : threads_) thread.join();
    threads_.clear();
    workers_.clear();
}

vesk_core::redis::RedisReply RedisQueue::command(const std::vector<std::string>& argv) const {
    vesk_core::redis::RedisConnection connection(vesk_core::redis::RedisUrl::parse(url_), std::chrono::seconds(5));
    return connection.command(argv);
}

long long RedisQueue::stream_length() const { return command({"XLEN", keys_.stream()}).integer; }

long long RedisQueue::pending() const {
    const auto reply = command({"XPENDING", keys_.stream(), keys_.group()});
    // An error reply or an empty one counts as nothing pending; otherwise the summary's first
    // element is the count.
    if (reply.is_error() || reply.elements.empty()) return 0;
    return reply.elements[0].integer;
}

}  // namespace vesk_test
