#pragma once
// The Redis keys of one task queue, all under one prefix, so queues (and tests) that
// share a server never see each other's messages.
#include <string>

namespace vesk_core::tasks {

class RedisTaskKeys {
public:
    explicit RedisTaskKeys(std::string prefix) : prefix_(std::move(prefix)) {}

    const std::string& prefix() const noexcept { return prefix_; }
    // The stream of messages waiting for a worker, read by one consumer group.
    std::string stream() const { return prefix_ + ":queue"; }
    static std::string group() { return "workers"; }
    // Retries waiting for their time: a sorted set scored by due time in milliseconds.
    std::string delayed() const { return prefix_ + ":delayed"; }
    // A task's recorded end, written once per task id.
    std::string result(const std::string& task_id) const { return prefix_ + ":result:" + task_id; }
    // A chord's plan (size, callback and error-hook templates), member results, and
    // the one-time mark that its callback or its error hook has been queued.
    std::string chord(const std::string& chord_id) const { return prefix_ + ":chord:" + chord_id; }
    std::string chord_results(const std::string& chord_id) const { return chord(chord_id) + ":results"; }
    std::string chord_state(const std::string& chord_id) const { return chord(chord_id) + ":state"; }
    // What one call and the tasks it queued have spent of their budget: a hash of
    // "requests" and "kept" (bytes), and a field for each process that spends it.
    std::string budget(const std::string& budget_id) const { return prefix_ + ":budget:" + budget_id; }
    // The set of worker ids and each worker's heartbeat key (with a lifetime).
    std::string workers() const { return prefix_ + ":workers"; }
    std::string worker(const std::string& worker_id) const { return prefix_ + ":worker:" + worker_id; }

private:
    std::string prefix_;
};

}  // namespace vesk_core::tasks
