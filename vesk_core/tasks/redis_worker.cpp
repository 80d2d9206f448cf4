/*
 * Runs queued tasks from a Redis stream until told to stop. run() prepares the consumer group and
 * a heartbeat, starts the consumer threads, does upkeep on its own calling thread, and joins the
 * consumers once stopping_ is set. A consumer prefers entries that upkeep claimed from silent
 * workers, then reads new ones; handle() runs each and end_with() records the outcome and
 * acknowledges the entry in one script. held_ and claimed_, both guarded by held_mutex_, link the
 * two sides: an id stays in held_ from reading or claiming until handle() lets go, and upkeep
 * keeps renewing those ids.
 */
#include "vesk_core/tasks/redis_worker.hpp"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>

#include "vesk_core/log/log.hpp"
#include "vesk_core/tasks/chord_plan.hpp"
#include "vesk_core/tasks/executor.hpp"
#include "vesk_core/tasks/redis_call_budget.hpp"
#include "vesk_core/tasks/redis_engine.hpp"
#include "vesk_core/tasks/redis_task_scripts.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_errors.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_core/threading/count_budget.hpp"

namespace vesk_core::tasks {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Upkeep looks at its timers once per tick, so the other intervals are only as exact as this one.
constexpr milliseconds kTick{50};
constexpr milliseconds kPromoteEvery{100};
constexpr milliseconds kCleanupEvery = std::chrono::minutes(1);
constexpr milliseconds kIdleConsumerLimit = std::chrono::hours(1);
constexpr int kPromoteBatch = 100;

std::shared_ptr<spdlog::logger> worker_log() {
    static const auto log = log::get("vesk_core.tasks.worker");
    return log;
}

std::string host_name() {
    char name[256] = {0};
    // One byte is held back so that the zero-filled buffer stays terminated even when the name is
    // cut short.
    if (gethostname(name, sizeof(name) - 1) != 0) return "localhost";
    return name;
}

std::string ms_text(milliseconds duration) { return std::to_string(duration.count()); }

// The "m" field of a stream entry's field list, or nothing.
std::optional<std::string> payload_of(const redis::RedisReply& fields) {
    // Fields arrive flat as name, value, name, value; the i + 1 bound ignores a last name without
    // a value.
    for (std::size_t i = 0; i + 1 < fields.elements.size(); i += 2) {
        if (fields.elements[i].str == "m") return fields.elements[i + 1].str;
    }
    return std::nullopt;
}

}  // namespace

WorkerOptions WorkerOptions::from_settings(const TaskSettings& settings, std::size_t concurrency) {
    WorkerOptions options;
    // At zero there would be no consumer thread, and claim_abandoned() would always find its
    // backlog full.
    options.concurrency = std::max<std::size_t>(concurrency, 1);
    options.visibility_timeout = settings.visibility_timeout;
    options.result_ttl = settings.result_ttl;
    return options;
}

// budgets_ is built from url_, keys_, options_ and id_, so it must stay declared after them in the
// class. The concurrency + 1 matches the threads that use the budgets: the consumers, plus upkeep
// calling send_unsent(). The id names both the heartbeat key and the consumer inside the group, so
// it must differ between workers, even on one host.
RedisWorker::RedisWorker(TaskApp& app, redis::RedisUrl url, RedisTaskKeys keys, WorkerOptions options)
    : app_(app),
      url_(std::move(url)),
      keys_(std::move(keys)),
      options_(options),
      id_(host_name() + "-" + std::to_string(getpid()) + "-" + new_task_id().substr(0, 8)),
      budgets_(std::make_shared<redis::RedisPool>(redis::RedisPool::Token{}, url_, options_.concurrency + 1,
                                                  kBudgetCountTimeout),
               keys_, options_.result_ttl, id_) {
    heartbeat_ = Json{{"ok", "pong"},
                      {"worker", id_},
                      {"hostname", host_name()},
                      {"pid", getpid()},
                      {"concurrency", options_.concurrency},
                      {"queue", keys_.stream()}}
                     .dump();
}

RedisWorker::~RedisWorker() { stop(); }

void RedisWorker::stop() {
    {
        // The flag is atomic, yet it is set under the mutex: otherwise it could change between
        // pause() testing it and going to sleep, the notification would be lost, and the pause
        // would last its full length.
        std::lock_guard lock(stop_mutex_);
        stopping_ = true;
    }
    stop_signal_.notify_all();
}

void RedisWorker::pause(milliseconds duration) {
    std::unique_lock lock(stop_mutex_);
    stop_signal_.wait_for(lock, duration, [this] { return stopping_.load(); });
}

std::unique_ptr<redis::RedisConnection> RedisWorker::connect(milliseconds timeout) {
    return std::make_unique<redis::RedisConnection>(url_, timeout);
}

// The first attempt is made even while stopping, so a task that has just finished can still record
// its result; only after a failure does a stop end the loop with false. Waits grow as 100, 200,
// 400 up to 3200 and then stay at 5000 ms. A step may run again after its reply was lost, so it
// has to tolerate having been applied already. Only RedisError is retried; other exceptions pass
// through.
template <class Step>
bool RedisWorker::with_retries(std::unique_ptr<redis::RedisConnection>& connection, const char* doing, Step&& step) {
    milliseconds backoff{100};
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0 && stopping_) return false;
        try {
            // The time-out has to outlast the blocking read: with a block of 1 s it is 6 s. A
            // shorter one would make a quiet stream look like a lost connection.
            if (!connection || connection->broken()) connection = connect(options_.block + std::chrono::seconds(5));
            step(*connection);
            if (attempt > 0) worker_log()->info("Worker {}: Redis answers again", id_);
            return true;
        } catch (const redis::RedisError& error) {
            // Starting over on a new connection keeps a late reply to the failed command from
            // being read as the answer to the next one.
            connection.reset();
            if (attempt == 0) {
                worker_log()->warn("Worker {}: cannot {}: {}; trying again", id_, doing, error.what());
            } else {
                worker_log()->debug("Worker {}: still cannot {}: {}", id_, doing, error.what());
            }
            pause(backoff);
            backoff = std::min(backoff * 2, milliseconds(5000));
        }
    }
}

// Start id 0 makes the group deliver entries queued before it existed, and MKSTREAM lets a worker
// start before anything was queued. BUSYGROUP means the group is already there, as when several
// workers start together, and counts as success.
void RedisWorker::ensure_group(redis::RedisConnection& connection) {
    const auto reply = connection.command({"XGROUP", "CREATE", keys_.stream(), keys_.group(), "0", "MKSTREAM"});
    if (reply.is_error() && reply.str.rfind("BUSYGROUP", 0) != 0) expect_ok(reply, "create the consumer group");
}

// The key expires by itself when the beats stop, but the set entry does not, which is why
// forget_departed() exists. SADD is repeated with each beat so that the worker reappears if its
// entry was removed or the server lost its data.
void RedisWorker::beat(redis::RedisConnection& connection) {
    const auto replies = connection.pipeline({{"SET", keys_.worker(id_), heartbeat_, "PX", ms_text(options_.heartbeat_ttl)},
                                              {"SADD", keys_.workers(), id_}});
    for (const auto& reply : replies) expect_ok(reply, "beat the heartbeat");
}

void RedisWorker::run() {
    worker_log()->info("Worker {} starting with {} threads on {}", id_, options_.concurrency, app_.engine().describe());
    std::unique_ptr<redis::RedisConnection> connection;
    if (!with_retries(connection, "prepare the task stream", [this](redis::RedisConnection& c) {
            ensure_group(c);
            beat(c);
        })) {
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(options_.concurrency);
    for (std::size_t i = 0; i < options_.concurrency; ++i) threads.emplace_back([this] { consume(); });
    // Blocks here until stop(); the consumers leave their loops on the same flag.
    maintain();
    {
        // The grace period starts once upkeep has returned, and this object has to live until the
        // last join for the deadline to cover the tasks still running.
        const threading::AbandonAtDeadline at_the_grace(abandonment_, Clock::now() + options_.stop_grace);
        for (auto& thread : threads) thread.join();
    }
    // Best effort: if Redis is away the heartbeat key expires anyway, and another worker's
    // forget_departed() can clear the set entry.
    try {
        if (!connection || connection->broken()) connection = connect(std::chrono::seconds(2));
        connection->pipeline({{"DEL", keys_.worker(id_)}, {"SREM", keys_.workers(), id_}});
    } catch (const redis::RedisError& error) {
        worker_log()->warn("Worker {}: could not remove its heartbeat: {}", id_, error.what());
    }
    worker_log()->info("Worker {} stopped", id_);
}

// The id ">" asks for entries not yet delivered to any consumer of the group. COUNT 1 keeps a
// thread from sitting on entries that an idle thread or worker could run. A nil reply only means
// that the block time passed with nothing new.
std::vector<RedisWorker::Entry> RedisWorker::read_new(redis::RedisConnection& connection) {
    const auto reply = connection.command({"XREADGROUP", "GROUP", keys_.group(), id_, "COUNT", "1", "BLOCK",
                                           ms_text(options_.block), "STREAMS", keys_.stream(), ">"});
    std::vector<Entry> entries;
    if (reply.is_error()) {
        if (reply.str.rfind("NOGROUP", 0) == 0) {
            // The server lost the group (restarted without persistence): make it again.
            ensure_group(connection);
            return entries;
        }
        expect_ok(reply, "read the task stream");
    }
    if (reply.is_nil()) return entries;
    // Ids enter held_ before the entries are returned, so the next touch_held() already covers
    // them.
    std::lock_guard lock(held_mutex_);
    for (const auto& stream : reply.elements) {
        if (stream.elements.size() < 2) continue;
        for (const auto& item : stream.elements[1].elements) {
            if (item.elements.size() < 2) continue;
            Entry entry{item.elements[0].str, payload_of(item.elements[1]).value_or(""), false};
            held_.insert(entry.id);
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

void RedisWorker::consume() {
    const threading::AbandonmentScope until_the_grace(abandonment_);
    std::unique_ptr<redis::RedisConnection> connection;
    while (!stopping_) {
        // Claimed entries come first, as they have waited longest. A consumer blocked in
        // read_new() is not woken for them, so one may wait up to options_.block more. Popping it
        // here leaves its id in held_ until handle() releases it.
        std::optional<Entry> claimed;
        {
            std::lock_guard lock(held_mutex_);
            if (!claimed_.empty()) {
                claimed = std::move(claimed_.front());
                claimed_.pop_front();
            }
        }
        if (claimed) {
            handle(connection, *claimed);
            continue;
        }
        std::vector<Entry> entries;
        if (!with_retries(connection, "read the task stream",
                          [&](redis::RedisConnection& c) { entries = read_new(c); })) {
            break;
        }
        for (const auto& entry : entries) handle(connection, entry);
    }
}

// Each XPENDING row is id, consumer, idle time, delivery count, hence index 3. An entry that is no
// longer pending gives no row and counts as 0.
int RedisWorker::deliveries(redis::RedisConnection& connection, const std::string& entry_id) {
    const auto reply = expect_ok(connection.command({"XPENDING", keys_.stream(), keys_.group(), entry_id, entry_id, "1"}),
                                 "count deliveries");
    if (reply.elements.empty() || reply.elements[0].elements.size() < 4) return 0;
    return static_cast<int>(reply.elements[0].elements[3].integer);
}

// Both commands are needed: XDEL alone would leave the id in the group's pending list, and XACK
// alone would leave the entry in the stream.
void RedisWorker::drop_entry(redis::RedisConnection& connection, const std::string& entry_id) {
    for (const auto& reply : connection.pipeline({{"XACK", keys_.stream(), keys_.group(), entry_id},
                                                  {"XDEL", keys_.stream(), entry_id}})) {
        expect_ok(reply, "drop a stream entry");
    }
}

// Every return has to go through release(). An id left in held_ would be renewed by upkeep for as
// long as this worker lives, so no other worker could ever take the message over.
void RedisWorker::handle(std::unique_ptr<redis::RedisConnection>& connection, const Entry& entry) {
    const auto release = [&] {
        std::lock_guard lock(held_mutex_);
        held_.erase(entry.id);
    };
    TaskMessage message;
    try {
        message = TaskMessage::parse(entry.payload);
    } catch (const std::exception& error) {
        // Without a parsed message there is no task id to record a failure under, and leaving the
        // entry pending would have it handed out again and again.
        worker_log()->error("Worker {}: dropping unreadable message {}: {}", id_, entry.id, error.what());
        with_retries(connection, "drop an unreadable message",
                     [&](redis::RedisConnection& c) { drop_entry(c, entry.id); });
        release();
        return;
    }
    // Only taken-over entries pay for these two lookups; a first delivery goes straight to
    // running.
    if (entry.redelivered) {
        int delivered = 0;
        std::optional<std::string> stored;
        const bool checked = with_retries(connection, "check a taken-over message", [&](redis::RedisConnection& c) {
            delivered = deliveries(c, entry.id);
            const auto reply = expect_ok(c.command({"GET", keys_.result(message.id)}), "read a task result");
            stored = reply.is_nil() ? std::nullopt : std::optional<std::string>(reply.str);
        });
        if (!checked) {
            release();
            return;
        }
        if (stored) {
            // It ran to the end before; only its bookkeeping was left undone.
            const Json json = Json::parse(*stored, nullptr, false);
            const TaskResult result = json.is_discarded() ? TaskResult::failure("unreadable result")
                                                          : TaskResult::from_json(json);
            // Sending the stored outcome through end_with() again is harmless: the result key is
            // set only if absent, and the member's place in the chord is filled only once. What
            // remains is to join the chord if that had not happened, and to acknowledge the entry.
            RunOutcome outcome;
            outcome.kind = result.succeeded ? RunOutcome::Kind::Success : RunOutcome::Kind::Failure;
            outcome.value = result.value;
            outcome.error = result.error;
            end_with(connection, entry.id, message, outcome);
            release();
            return;
        }
        // The count includes the claim that brought the entry here. With a limit of 10 the tenth
        // delivery still runs and the eleventh is failed.
        if (delivered > options_.max_deliveries) {
            RunOutcome outcome;
            outcome.error = "delivered " + std::to_string(delivered) + " times without finishing; given up";
            worker_log()->error("Task {}[{}] {}", message.task, message.id, outcome.error);
            run_given_up(app_, message);
            end_with(connection, entry.id, message, outcome);
            release();
            return;
        }
        worker_log()->info("Worker {}: taking over task {}[{}] from a silent worker", id_, message.task, message.id);
    } else {
        worker_log()->info("Worker {}: took task {}[{}]", id_, message.task, message.id);
    }
    const auto taken = Clock::now();
    RunOutcome outcome;
    // A chord callback carries only a link to its members' results, so they are fetched before it
    // runs. If the worker stops during the fetch, the entry stays pending for another worker.
    if (message.results_of) {
        std::string missing;
        if (!gather_chord_results(connection, message, missing)) {
            release();
            return;
        }
        if (!missing.empty()) {
            outcome.error = missing;
            worker_log()->error("Task {}[{}] cannot run: {}", message.task, message.id, missing);
            end_with(connection, entry.id, message, outcome);
            release();
            return;
        }
    }
    // The arguments are handed over, not copied; a retry is queued from the entry as it
    // came (a callback then reads its chord's results again).
    {
        const TaskDefinition* definition = app_.registry().find(message.task);
        const threading::CallLimits limits =
            definition != nullptr && definition->options.count_requests > 0
                ? threading::count_limits(options_.call_limits, definition->options.count_requests)
                : options_.call_limits;
        const threading::CallBudgetScope within_the_task(budgets_.for_task(message, limits));
        outcome = run_message(app_, message, std::move(message.args), std::move(message.kwargs));
    }
    // A run cut short by the stop ended nothing: its failure or retry may be the refused
    // outside call's, so the message stays unacknowledged and runs again elsewhere.
    if (outcome.kind != RunOutcome::Kind::Success && abandonment_.abandoned()) {
        worker_log()->info("Worker {}: task {}[{}] was stopped unfinished after {:.3f}s; given up for another worker",
                           id_, message.task, message.id,
                           std::chrono::duration<double>(Clock::now() - taken).count());
        release();
        return;
    }
    // Name and id only: the arguments may hold what a user sent or a credential.
    worker_log()->info("Worker {}: task {}[{}] {} in {:.3f}s", id_, message.task, message.id,
                       outcome.kind == RunOutcome::Kind::Success ? "succeeded"
                       : outcome.kind == RunOutcome::Kind::Retry ? "will retry"
                                                                 : "failed",
                       std::chrono::duration<double>(Clock::now() - taken).count());
    // For a retry the entry is parsed afresh, because the arguments were moved out of message
    // above and gather_chord_results() may have cleared its results_of.
    end_with(connection, entry.id, outcome.kind == RunOutcome::Kind::Retry ? TaskMessage::parse(entry.payload) : message,
             outcome);
    release();
}

// The members' places are the hash fields, so size 3 asks for "0", "1" and "2". HMGET answers in
// the order asked, which gives the callback its results by place and not by who finished first.
bool RedisWorker::gather_chord_results(std::unique_ptr<redis::RedisConnection>& connection, TaskMessage& message,
                                       std::string& missing) {
    const ChordResultsLink link = *message.results_of;
    std::vector<std::string> command{"HMGET", keys_.chord_results(link.chord_id)};
    for (std::size_t i = 0; i < link.size; ++i) command.push_back(std::to_string(i));
    redis::RedisReply reply;
    if (!with_retries(connection, "read a chord's results", [&](redis::RedisConnection& c) {
            reply = expect_ok(c.command(command), "read a chord's results");
        })) {
        return false;
    }
    Json results = Json::array();
    for (std::size_t i = 0; i < link.size; ++i) {
        // A stored JSON null is a valid result and is kept; only an absent field or text that does
        // not parse counts as missing.
        const bool stored = i < reply.elements.size() && !reply.elements[i].is_nil();
        Json value = stored ? Json::parse(reply.elements[i].str, nullptr, false) : Json();
        if (!stored || value.is_discarded()) {
            missing = "the result of member " + std::to_string(i) + " of chord " + link.chord_id +
                      (stored ? " is unreadable" : " is no longer stored");
            // True with `missing` filled in means that the lookup worked but the callback cannot
            // run; the caller then ends the task as failed. False is kept for a stop.
            return true;
        }
        results.push_back(std::move(value));
    }
    put_first_argument(message, std::move(results));
    // Clearing the link marks the results as already placed in the arguments.
    message.results_of.reset();
    return true;
}

// A retry goes to the delayed set and records no result, so waiting callers and the chord see
// nothing yet. Any other outcome becomes an envelope and goes through the complete() script.
void RedisWorker::end_with(std::unique_ptr<redis::RedisConnection>& connection, const std::string& entry_id,
                           const TaskMessage& message, const RunOutcome& outcome) {
    if (outcome.kind == RunOutcome::Kind::Retry) {
        const std::string next = RunOutcome::next_run(message).dump();
        with_retries(connection, "schedule a retry", [&](redis::RedisConnection& c) {
            expect_ok(scripts::retry_later().run(c, {keys_.stream(), keys_.delayed()},
                                                 {keys_.group(), entry_id, ms_text(outcome.countdown), next}),
                      "schedule a retry");
        });
        return;
    }
    bool succeeded = outcome.kind == RunOutcome::Kind::Success;
    std::string error = outcome.error;
    std::string envelope;
    std::string value;
    if (succeeded) {
        try {
            // The text is made once and used twice: inside the envelope and as the member value
            // for the chord. A value that cannot be written as JSON turns the success into a
            // failure here, before anything reaches Redis.
            value = dump_json(outcome.value);
            // TaskResult::success(value).to_json() as text, without copying the value again.
            envelope = R"({"status":"SUCCESS","result":)" + value + "}";
        } catch (const TaskArgumentError& bad) {
            succeeded = false;
            error = std::string("the result cannot be stored: ") + bad.what();
            worker_log()->error("Task {}[{}] failed: {}", message.task, message.id, error);
        }
    }
    // Error text may hold bytes that are not valid UTF-8, on which a default dump() throws;
    // replacing them makes sure the failure can be recorded.
    if (!succeeded) envelope = Json(TaskResult::failure(error).to_json()).dump(-1, ' ', false, Json::error_handler_t::replace);
    // Outside a chord this stays empty. The chord keys are still passed because KEYS go by
    // position; the script skips the chord when the member place is empty.
    const std::string chord_id = message.chord ? message.chord->chord_id : std::string();
    const std::string failure =
        message.chord && !succeeded
            ? chord_failure(chord_id, message, error).dump(-1, ' ', false, Json::error_handler_t::replace)
            : std::string();
    redis::RedisReply reply;
    const bool done = with_retries(connection, "record a task result", [&](redis::RedisConnection& c) {
        // If the reply is lost and the script runs again, its guards keep the callback from being
        // queued twice. The second reply then reports 0 for the chord, so the log line below may
        // be absent even though the chord completed.
        reply = expect_ok(scripts::complete().run(
                              c,
                              {keys_.stream(), keys_.result(message.id), keys_.chord(chord_id),
                               keys_.chord_results(chord_id), keys_.chord_state(chord_id)},
                              {keys_.group(), entry_id, envelope, ms_text(options_.result_ttl),
                               message.chord ? std::to_string(message.chord->index) : std::string(), value,
                               succeeded ? "ok" : "fail", failure}),
                          "record a task result");
    });
    if (!done || reply.elements.size() < 2) return;
    switch (reply.elements[1].integer) {
        case 1:
            worker_log()->info("Chord {} complete: its callback is queued", chord_id);
            break;
        case 2:
            // The two texts differ only when a successful result could not be stored; that message
            // was made above, while a task's own error goes through loggable_error().
            worker_log()->error("Chord {} ended: member {}[{}] failed: {}", chord_id, message.task, message.id,
                                error == outcome.error ? outcome.loggable_error() : error);
            break;
        case -1:
            worker_log()->warn("Chord {} of task {}[{}] is unknown (expired); its callback will not run", chord_id,
                           message.task, message.id);
            break;
        default:
            break;
    }
}

// Claiming its own entries with a minimum idle time of 0 resets their idle clock, so a task
// running longer than the visibility time-out is not taken over. JUSTID keeps the delivery count
// unchanged; without it each renewal would count towards max_deliveries. An id acknowledged since
// the copy is no longer pending, so claiming it does nothing.
void RedisWorker::touch_held(redis::RedisConnection& connection) {
    std::vector<std::string> command{"XCLAIM", keys_.stream(), keys_.group(), id_, "0"};
    {
        std::lock_guard lock(held_mutex_);
        if (held_.empty()) return;
        command.insert(command.end(), held_.begin(), held_.end());
    }
    command.push_back("JUSTID");
    expect_ok(connection.command(command), "keep running messages");
}

// Stops claiming once a full round is waiting, so that other workers can take the rest. With
// concurrency 4, three waiting entries still allow a claim of four more, seven at most. Each scan
// starts at 0-0 again: entries just claimed have a fresh idle time and are not matched, so the
// returned cursor is not needed.
void RedisWorker::claim_abandoned(redis::RedisConnection& connection) {
    {
        std::lock_guard lock(held_mutex_);
        if (claimed_.size() >= options_.concurrency) return;
    }
    const auto reply = expect_ok(connection.command({"XAUTOCLAIM", keys_.stream(), keys_.group(), id_,
                                                     ms_text(options_.visibility_timeout), "0-0", "COUNT",
                                                     std::to_string(options_.concurrency)}),
                                 "take over abandoned messages");
    if (reply.elements.size() < 2) return;
    std::lock_guard lock(held_mutex_);
    for (const auto& item : reply.elements[1].elements) {
        // An entry deleted from the stream while still pending can come back without a body, and
        // there is nothing to run for it.
        if (item.elements.size() < 2 || item.elements[1].is_nil()) continue;
        Entry entry{item.elements[0].str, payload_of(item.elements[1]).value_or(""), true};
        // The scan can also return an entry this worker is still running, if its renewal came
        // late. The id is then already in held_, and skipping it prevents a second run beside the
        // first.
        if (!held_.insert(entry.id).second) continue;
        claimed_.push_back(std::move(entry));
    }
}

void RedisWorker::forget_departed(redis::RedisConnection& connection) {
    const auto members = expect_ok(connection.command({"SMEMBERS", keys_.workers()}), "list the workers");
    if (!members.elements.empty()) {
        std::vector<std::string> mget{"MGET"};
        for (const auto& member : members.elements) mget.push_back(keys_.worker(member.str));
        const auto beats = expect_ok(connection.command(mget), "read the heartbeats");
        std::vector<std::string> gone{"SREM", keys_.workers()};
        // MGET answers in the order of its keys, so index i is the same worker in both replies;
        // nil means that its heartbeat expired.
        for (std::size_t i = 0; i < beats.elements.size() && i < members.elements.size(); ++i) {
            if (beats.elements[i].is_nil()) gone.push_back(members.elements[i].str);
        }
        // The list starts with the command and its key, so more than two elements means at least
        // one worker is gone.
        if (gone.size() > 2) expect_ok(connection.command(gone), "forget departed workers");
    }
    const auto consumers = connection.command({"XINFO", "CONSUMERS", keys_.stream(), keys_.group()});
    if (consumers.is_error()) return;
    for (const auto& consumer : consumers.elements) {
        std::string name;
        long long pending = -1;
        long long idle = 0;
        for (std::size_t i = 0; i + 1 < consumer.elements.size(); i += 2) {
            const auto& field = consumer.elements[i].str;
            if (field == "name") name = consumer.elements[i + 1].str;
            if (field == "pending") pending = consumer.elements[i + 1].integer;
            if (field == "idle") idle = consumer.elements[i + 1].integer;
        }
        // Deleting a consumer also discards its pending entries, which would lose unfinished
        // messages, so it must have none. The starting value of -1 keeps a reply without the field
        // from passing as zero.
        if (!name.empty() && name != id_ && pending == 0 && idle > kIdleConsumerLimit.count()) {
            connection.command({"XGROUP", "DELCONSUMER", keys_.stream(), keys_.group(), name});
        }
    }
}

void RedisWorker::maintain() {
    std::unique_ptr<redis::RedisConnection> connection;
    // Both periods are fractions of the visibility time-out: at 30 s, held entries are renewed
    // every 10 s and abandoned ones looked for every 7.5 s. Renewal has to stay well below the
    // time-out, or other workers would take over tasks that are still running.
    const milliseconds touch_every = std::max(options_.visibility_timeout / 3, milliseconds(100));
    const milliseconds claim_every = std::max(options_.visibility_timeout / 4, milliseconds(100));
    auto now = Clock::now();
    auto next_beat = now;
    auto next_promote = now;
    auto next_touch = now + touch_every;
    auto next_claim = now;
    auto next_cleanup = now + kCleanupEvery;
    bool failing = false;
    while (!stopping_) {
        try {
            if (!connection || connection->broken()) connection = connect(std::chrono::seconds(5));
            now = Clock::now();
            // Each timer moves on only after its step succeeded, so a step cut off by a RedisError
            // is still due on the next pass.
            if (now >= next_beat) {
                beat(*connection);
                next_beat = now + options_.heartbeat_interval;
            }
            if (now >= next_touch) {
                touch_held(*connection);
                next_touch = now + touch_every;
            }
            if (now >= next_promote) {
                // A full batch means more may be due, so this repeats until a short one: 250 due
                // retries move as 100, 100 and 50.
                while (expect_ok(scripts::promote_due().run(*connection, {keys_.stream(), keys_.delayed()},
                                                            {std::to_string(kPromoteBatch)}),
                                 "move due retries")
                           .integer == kPromoteBatch) {
                }
                next_promote = now + kPromoteEvery;
            }
            if (now >= next_claim) {
                claim_abandoned(*connection);
                next_claim = now + claim_every;
            }
            if (now >= next_cleanup) {
                forget_departed(*connection);
                next_cleanup = now + kCleanupEvery;
            }
            if (failing) worker_log()->info("Worker {}: Redis answers again", id_);
            failing = false;
            // What the calls' tasks here spent while Redis was away, even those that ended.
            budgets_.send_unsent();
        } catch (const redis::RedisError& error) {
            connection.reset();
            // Only the first failure in a row is logged as a warning; the flag is cleared after a
            // whole pass succeeds.
            if (!failing) worker_log()->warn("Worker {}: upkeep failed: {}", id_, error.what());
            failing = true;
            pause(std::chrono::milliseconds(500));
        }
        pause(kTick);
    }
}

}  // namespace vesk_core::tasks
