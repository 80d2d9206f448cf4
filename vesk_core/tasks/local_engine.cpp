/*
 * Runs tasks on a pool of threads in this process, fed from one queue ordered by due time. A send,
 * a retry and a chord's callback or error hook all pass through enqueue(); work() takes the
 * earliest due message, runs it with no lock held and gives the outcome to finish(), which records
 * it, queues the next run or moves the member's chord on. The queue, the results and the chords
 * have a mutex each, and no two are held at once: the chord steps release theirs before they send.
 * attach() must come before the first send.
 */
#include "vesk_core/tasks/local_engine.hpp"

#include <spdlog/logger.h>

#include "vesk_core/memory/memory.hpp"
#include "vesk_core/tasks/task_log.hpp"

namespace vesk_core::tasks {

namespace {

constexpr auto kQuietBeforeCacheHandBack = std::chrono::seconds(2);

}  // namespace

// Zero threads become one, since an empty pool would queue work and never run it. Zero kept
// results is allowed and turns recording off.
LocalEngine::LocalEngine(std::size_t threads, std::size_t kept_results)
    : thread_count_(threads == 0 ? 1 : threads), kept_results_(kept_results) {}

LocalEngine::~LocalEngine() { shutdown(); }

void LocalEngine::attach(TaskApp& app) { app_ = &app; }

void LocalEngine::send(const TaskMessage& message) { enqueue(message, Clock::now()); }

void LocalEngine::start_chord(const ChordPlan& plan) {
    if (plan.members.empty()) {
        // Without members no join would ever release the callback, so it is queued at once with an
        // empty array.
        send(plan.callback_with(Json::array()));
        return;
    }
    auto state = std::make_shared<ChordState>();
    state->plan = plan;
    state->results.resize(plan.members.size());
    {
        // Registered before any member is sent: a member can end on a pool thread while the loop
        // below still runs, and join_chord() ignores a chord it cannot find.
        std::lock_guard lock(chords_mutex_);
        chords_[plan.id] = state;
    }
    for (const auto& member : plan.members) send(member);
}

void LocalEngine::enqueue(TaskMessage message, Clock::time_point due) {
    std::lock_guard lock(queue_mutex_);
    if (stopping_) {
        task_log().warn("Task {}[{}] dropped: the in-process task pool has stopped", message.task, message.id);
        return;
    }
    if (app_ == nullptr) throw std::logic_error("The in-process task engine is not attached to an application");
    // The queued task, the queue and the engine's threads outlive the call that sends it.
    TaskMessage queued = memory::outlasting(std::move(message));
    const memory::OutsideHeavyWork kept_for_the_queue;
    // Tested and filled under queue_mutex_, so two first sends cannot both start a pool. The new
    // threads block on that mutex until the push below is done.
    if (threads_.empty()) {
        threads_.reserve(thread_count_);
        for (std::size_t i = 0; i < thread_count_; ++i) threads_.emplace_back([this] { work(); });
    }
    queue_.push(Scheduled{due, sequence_++, std::move(queued), threading::shared_call_budget()});
    wake_.notify_one();
}

void LocalEngine::work() {
    const threading::AbandonmentScope until_shutdown(abandonment_);
    std::unique_lock lock(queue_mutex_);
    bool ran_since_cache_hand_back = false;
    while (true) {
        // Tested before the queue, so a stop leaves even due tasks unrun.
        if (stopping_) return;
        if (queue_.empty()) {
            // A thread that ran tasks and then waits a while hands back its heap cache.
            if (!ran_since_cache_hand_back) {
                wake_.wait(lock);
            } else if (wake_.wait_for(lock, kQuietBeforeCacheHandBack) == std::cv_status::timeout && queue_.empty()) {
                ran_since_cache_hand_back = false;
                // Released so that senders and other threads go on meanwhile; the `continue` then
                // tests stopping_ and the queue afresh, as both may have changed.
                lock.unlock();
                memory::hand_back_heap_cache();
                lock.lock();
            }
            continue;
        }
        if (const auto due = queue_.top().due; due > Clock::now()) {
            // A copy: the queue may grow (and move its storage) while this waits.
            wake_.wait_until(lock, due);
            continue;
        }
        TaskMessage message = queue_.top().message;
        // Lasts through finish(), so a retry or chord callback queued there is charged to the same
        // call.
        const threading::CallBudgetScope within_the_call(queue_.top().budget);
        queue_.pop();
        lock.unlock();
        RunOutcome outcome = run_message(*app_, message);
        finish(message, std::move(outcome));
        ran_since_cache_hand_back = true;
        lock.lock();
    }
}

void LocalEngine::finish(const TaskMessage& message, RunOutcome outcome) {
    switch (outcome.kind) {
        case RunOutcome::Kind::Success:
            record(message.id, TaskResult::success(outcome.value));
            if (message.chord) join_chord(message, outcome.value);
            break;
        case RunOutcome::Kind::Retry:
            // Nothing is recorded and the chord keeps waiting. A countdown of 3000 ms makes the
            // next run due in three seconds, and this thread is free for other tasks until then.
            enqueue(RunOutcome::next_run(message), Clock::now() + outcome.countdown);
            break;
        case RunOutcome::Kind::Failure:
            record(message.id, TaskResult::failure(outcome.error));
            if (message.chord) fail_chord(message, outcome.error, outcome.loggable_error());
            break;
    }
}

void LocalEngine::record(const std::string& id, TaskResult result) {
    if (kept_results_ == 0) return;
    std::lock_guard lock(results_mutex_);
    // The first result of an id stands. Returning here also keeps the id from entering
    // result_order_ twice, which would later evict it too early.
    if (!results_.emplace(id, std::move(result)).second) return;
    result_order_.push_back(id);
    while (result_order_.size() > kept_results_) {
        results_.erase(result_order_.front());
        result_order_.pop_front();
    }
}

std::optional<TaskResult> LocalEngine::result(const std::string& id) {
    std::lock_guard lock(results_mutex_);
    const auto it = results_.find(id);
    if (it == results_.end()) return std::nullopt;
    return it->second;
}

void LocalEngine::join_chord(const TaskMessage& member, const Json& value) {
    std::optional<TaskMessage> callback;
    {
        std::lock_guard lock(chords_mutex_);
        const auto it = chords_.find(member.chord->chord_id);
        if (it == chords_.end()) return;  // ended already (a member failed)
        ChordState& state = *it->second;
        auto& slot = state.results.at(member.chord->index);
        // A member that ended twice counts once; otherwise `done` could reach the size with a slot
        // still empty, and the loop below would dereference it.
        if (slot) return;
        slot = value;
        if (++state.done < state.results.size()) return;
        Json results = Json::array();
        for (auto& result : state.results) results.push_back(std::move(*result));
        callback = state.plan.callback_with(std::move(results));
        // Ends the life of `state`, so the callback is built first.
        chords_.erase(it);
    }
    send(*callback);
}

void LocalEngine::fail_chord(const TaskMessage& member, const std::string& error, const std::string& log_error) {
    std::optional<TaskMessage> hook;
    {
        std::lock_guard lock(chords_mutex_);
        const auto it = chords_.find(member.chord->chord_id);
        // The first failure removes the chord, so later failures and successes of its members find
        // nothing and the hook is sent at most once.
        if (it == chords_.end()) return;
        const ChordPlan& plan = it->second->plan;
        task_log().error("Chord {} ended: member {}[{}] failed: {}", plan.id, member.task, member.id, log_error);
        if (plan.error_hook) hook = plan.error_hook_with(chord_failure(plan.id, member, error));
        chords_.erase(it);
    }
    if (hook) send(*hook);
}

void LocalEngine::shutdown() {
    std::vector<std::thread> threads;
    std::size_t dropped = 0;
    {
        std::lock_guard lock(queue_mutex_);
        if (stopping_) return;
        stopping_ = true;
        dropped = queue_.size();
        // Taken out under the lock but joined after it: a thread needs queue_mutex_ to see
        // stopping_ and return. A second call, such as the destructor's, has already returned
        // above.
        threads.swap(threads_);
        wake_.notify_all();
    }
    abandonment_.abandon(threading::AbandonReason::kStopping);
    for (auto& thread : threads) thread.join();
    if (dropped > 0) task_log().warn("{} queued in-process tasks dropped at shutdown", dropped);
}

}  // namespace vesk_core::tasks
