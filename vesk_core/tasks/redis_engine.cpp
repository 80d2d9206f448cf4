/*
 * Puts task messages on a Redis stream and reads back what is kept in Redis about them: results
 * and worker heartbeats. Sends, chord starts and result lookups go through on_queue(), which runs
 * them on a pooled connection and turns a RedisError into ServiceUnavailable; ping() uses a
 * connection of its own without that translation. Work that queues messages is marked unsafe to
 * repeat, and the result lookup safe. A chord becomes a hash written in one transaction with its
 * members' messages.
 */
#include "vesk_core/tasks/redis_engine.hpp"

#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/tasks/redis_call_budget.hpp"
#include "vesk_core/tasks/task_errors.hpp"
#include "vesk_core/threading/descriptor_limit.hpp"

namespace vesk_core::tasks {
namespace {

// The queue's failures reach callers as the server's own 503; the host, the port and the
// client's text go to the log. A connect refused for want of a descriptor says so.
[[noreturn]] void queue_unavailable(const redis::RedisError& error) {
    if (dynamic_cast<const redis::RedisAtDescriptorLimit*>(&error) != nullptr) {
        threading::refuse_at_descriptor_limit("a connection to Redis");
    }
    log::get("vesk_core.tasks")->error("Task queue unavailable: {}", error.what());
    throw ServiceUnavailable("Task queue unavailable", error.what());
}

template <class Work>
auto on_queue(redis::RedisPool& pool, redis::Repeat repeat, Work&& work)
    -> decltype(work(std::declval<redis::RedisConnection&>())) {
    try {
        return pool.run(repeat, [&](redis::RedisConnection& connection, redis::Attempt) { return work(connection); });
    } catch (const redis::RedisError& error) {
        queue_unavailable(error);
    }
}

}  // namespace

// Nil is not an error and passes through, so callers for whom it has a meaning test for it
// themselves. The result is the argument itself, not a copy.
const redis::RedisReply& expect_ok(const redis::RedisReply& reply, const std::string& doing) {
    if (reply.is_error()) throw redis::RedisError("Redis refused to " + doing + ": " + reply.str);
    return reply;
}

std::pair<std::string, std::string> split_around_first_argument(const TaskMessage& message) {
    // A random marker cannot occur in the caller's own arguments.
    std::string marker(1, '\x01');
    marker += new_task_id();
    marker += '\x01';
    TaskMessage templated = message;
    Json args = Json::array();
    args.push_back(marker);
    // Arguments [7] become [marker, 7]: the head then ends before the marker and the tail starts
    // at the comma before 7. With no arguments the tail starts at the closing bracket.
    for (const auto& arg : message.args) args.push_back(arg);
    templated.args = std::move(args);
    const std::string text = templated.dump();
    // Searched for in its JSON form, because the control bytes are escaped in the text and the raw
    // marker would not match. The quotes are cut out with it, so any JSON value fits the gap, not
    // just a string.
    const std::string quoted = Json(marker).dump();
    const auto at = text.find(quoted);
    if (at == std::string::npos) throw TaskArgumentError("Cannot prepare the chord message of task " + message.task);
    return {text.substr(0, at), text.substr(at + quoted.size())};
}

RedisEngine::RedisEngine(std::shared_ptr<redis::RedisPool> pool, const TaskSettings& settings)
    : pool_(std::move(pool)), keys_(settings.prefix), result_ttl_(settings.result_ttl) {
    if (!pool_) throw std::invalid_argument("The Redis task engine needs a connection pool");
}

// A message queued by a run whose reply was lost would run twice: never sent again.
void RedisEngine::send(const TaskMessage& message) {
    on_queue(*pool_, redis::Repeat::Unsafe, [&](redis::RedisConnection& connection) {
        expect_ok(connection.command({"XADD", keys_.stream(), "*", "m", message.dump()}), "queue a task");
    });
}

void RedisEngine::start_chord(const ChordPlan& plan) {
    if (plan.members.empty()) {
        // No member would ever end to release the callback, so it is queued directly.
        send(plan.callback_with(Json::array()));
        return;
    }
    // The callback is queued as it is when the last member ends; the worker that takes it
    // reads the members' results from the chord's results hash, so the completing step
    // never builds (and nobody re-reads) one message holding all of them.
    TaskMessage callback = plan.callback;
    callback.results_of = ChordResultsLink{plan.id, plan.members.size()};
    std::vector<std::string> meta{"HSET",     keys_.chord(plan.id), "size", std::to_string(plan.members.size()),
                                  "callback", callback.dump()};
    if (plan.error_hook) {
        const auto [hook_head, hook_tail] = split_around_first_argument(*plan.error_hook);
        meta.insert(meta.end(), {"hook_head", hook_head, "hook_tail", hook_tail});
    }
    // The hash is written ahead of the members and in the same transaction, so no worker can take
    // a member whose chord does not exist yet.
    std::vector<std::vector<std::string>> commands{{"MULTI"}, std::move(meta),
                                                   {"PEXPIRE", keys_.chord(plan.id), std::to_string(result_ttl_.count())}};
    for (const auto& member : plan.members) commands.push_back({"XADD", keys_.stream(), "*", "m", member.dump()});
    commands.push_back({"EXEC"});
    // Not repeated: a transaction whose reply was lost may have run, and a second one would queue
    // every member again.
    on_queue(*pool_, redis::Repeat::Unsafe, [&](redis::RedisConnection& connection) {
        const auto replies = connection.pipeline(commands);
        // A command refused while the transaction is being queued answers with its own error, so
        // each reply is checked. Two members give six replies, MULTI, HSET, PEXPIRE, two XADD and
        // EXEC; the last is nil when the transaction was not run.
        for (const auto& reply : replies) expect_ok(reply, "start a chord");
        if (replies.back().is_nil()) throw redis::RedisError("Redis dropped the chord transaction");
    });
}

std::vector<Json> RedisEngine::ping(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    redis::RedisConnection connection(pool_->url(), timeout);
    const auto remaining = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Never below 1 ms, so a spent deadline does not yield a zero or negative timeout. With a
        // timeout of 1000 ms and 300 ms spent connecting, the first command gets 700 ms.
        return std::max(left, std::chrono::milliseconds(1));
    };
    connection.set_timeout(remaining());
    // Held by value: expect_ok() returns its own argument, which may be a temporary gone at the
    // end of this line.
    const auto members = expect_ok(connection.command({"SMEMBERS", keys_.workers()}), "list the workers");
    std::vector<Json> replies;
    // MGET without a key is an error in Redis.
    if (members.elements.empty()) return replies;
    std::vector<std::string> mget{"MGET"};
    for (const auto& member : members.elements) mget.push_back(keys_.worker(member.str));
    connection.set_timeout(remaining());
    const auto beats = expect_ok(connection.command(mget), "read the worker heartbeats");
    for (const auto& beat : beats.elements) {
        // A name can still be in the set when its heartbeat key is gone; that worker is left out
        // of the answer.
        if (beat.is_nil()) continue;
        Json reply = Json::parse(beat.str, nullptr, false);
        if (!reply.is_discarded()) replies.push_back(std::move(reply));
    }
    return replies;
}

std::optional<TaskResult> RedisEngine::result(const std::string& id) {
    const auto reply = on_queue(*pool_, redis::Repeat::Safe, [&](redis::RedisConnection& connection) {
        return expect_ok(connection.command({"GET", keys_.result(id)}), "read a task result");
    });
    if (reply.is_nil()) return std::nullopt;
    const Json json = Json::parse(reply.str, nullptr, false);
    // Reported as a failure, since an empty optional would look like a task that has no result
    // yet.
    if (json.is_discarded()) return TaskResult::failure("unreadable result");
    return TaskResult::from_json(json);
}

std::optional<std::string> RedisEngine::share_call_budget() {
    try {
        // Not wrapped in on_queue(), because the counts run on the pool themselves; only the
        // translation of the error is needed here.
        return share_current_budget(pool_, keys_, result_ttl_, budget_process_);
    } catch (const redis::RedisError& error) {
        queue_unavailable(error);
    }
}

std::string RedisEngine::describe() const {
    const auto& url = pool_->url();
    return "redis://" + url.host + ":" + std::to_string(url.port) + "/" + std::to_string(url.database) + " (" +
           keys_.stream() + ")";
}

}  // namespace vesk_core::tasks
