/*
 * Defines tasks whose results and recorded effects show a test what ran, how often and in which
 * process. Each TaskRegistrar object registers its task while the program's static objects are
 * built, so linking this code in is enough to make the tasks known. The bodies read their
 * arguments by parameter name, with declared defaults already filled in. Those that leave a trace
 * append JSON text under effect_key(), and effects() reads the same key back.
 */
#include "support_test_tasks.hpp"

#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace vesk_test::tasks {
namespace {

using vesk_core::Json;
using vesk_core::tasks::Task;
using vesk_core::tasks::TaskRegistrar;

// Without a configured prefix this falls back to "vesk:tasks". The on_given_up hook of the slow
// task repeats the lookup with the same fallback, and the two must agree or its effects land under
// another key.
std::string prefix_of(const Task& task) {
    return task.app().config_service()->get_string("VESK_TASK_PREFIX", "vesk:tasks");
}

// The value is turned into text before it is appended, so the stored list holds strings and
// effects() has to parse twice.
void record(const Task& task, const std::string& tag, const Json& value) {
    task.app().cache_service()->append_unique(effect_key(prefix_of(task), tag), {value.dump()});
}

// Wall-clock time since the epoch, so times recorded by different worker processes share one
// scale.
long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A parameter written as a pair carries a default: a call with only a = 2 gets b = 0 and returns
// 2.
const TaskRegistrar add_task{{.name = kAdd,
                              .parameters = {"a", {"b", 0}},
                              .options = {},
                              .body = [](Task&, const Json& args) -> Json {
                                  return args["a"].get<long long>() + args["b"].get<long long>();
                              }}};

const TaskRegistrar echo_task{{.name = kEcho,
                               .parameters = {"value", {"extra", nullptr}},
                               .options = {},
                               .body = [](Task&, const Json& args) -> Json { return args; }}};

const TaskRegistrar record_task{{.name = kRecord,
                                 .parameters = {"tag", "value"},
                                 .options = {},
                                 .body = [](Task& task, const Json& args) -> Json {
                                     record(task, args["tag"].get<std::string>(), args["value"]);
                                     return args["value"];
                                 }}};

// Fails its first `failures` runs, each asking for a retry after `countdown_ms`; records
// every run as {"retries", "at"} so tests can see the pauses.
const TaskRegistrar flaky_task{
    {.name = kFlaky,
     .parameters = {"tag", "failures", {"countdown_ms", nullptr}},
     .options = {.max_retries = 3, .default_retry_delay = std::chrono::milliseconds(50)},
     .body = [](Task& task, const Json& args) -> Json {
         // Recorded before the failure is decided, so runs that end in a retry leave an entry too.
         // With failures = 2, the runs with retries 0 and 1 ask for another, and the one with
         // retries 2 returns 2, which makes three entries.
         record(task, args["tag"].get<std::string>(), Json{{"retries", task.retries()}, {"at", now_ms()}});
         if (task.retries() < args["failures"].get<int>()) {
             // The error is really thrown and caught, because std::current_exception() is null
             // outside a handler.
             try {
                 throw std::runtime_error("flaky failure " + std::to_string(task.retries()));
             } catch (const std::runtime_error&) {
                 // A null countdown leaves the pause to the task's options. This relies on retry()
                 // leaving the body by an exception: if it returned, the next line would try to
                 // read a number from null.
                 if (args["countdown_ms"].is_null()) task.retry();
                 task.retry(std::current_exception(), std::chrono::milliseconds(args["countdown_ms"].get<long long>()));
             }
         }
         return task.retries();
     }}};

const TaskRegistrar fail_task{{.name = kFail,
                               .parameters = {"message"},
                               .options = {},
                               .body = [](Task&, const Json& args) -> Json {
                                   // The caller picks the error text, so a test can look for
                                   // exactly that text in the outcome.
                                   throw std::invalid_argument(args["message"].get<std::string>());
                               }}};

const TaskRegistrar slow_task{{.name = kSlow,
                               .parameters = {"tag", "ms"},
                               .options = {},
                               .body = [](Task& task, const Json& args) -> Json {
                                   // Recorded before the sleep, so a test can tell that the task
                                   // has begun, and in which process, while it is still running.
                                   record(task, args["tag"].get<std::string>(), Json{{"started", getpid()}});
                                   std::this_thread::sleep_for(std::chrono::milliseconds(args["ms"].get<long long>()));
                                   // This is the process that finished the work. If the message
                                   // was run more than once, the recorded entries can name other
                                   // processes as well.
                                   return getpid();
                               },
                               .on_given_up = [](vesk_core::tasks::TaskApp& app, const Json& args) {
                                   // The hook is handed the application and the arguments but no
                                   // Task, so it cannot use record() and builds the same key
                                   // itself.
                                   const auto prefix =
                                       app.config_service()->get_string("VESK_TASK_PREFIX", "vesk:tasks");
                                   app.cache_service()->append_unique(
                                       effect_key(prefix, args["tag"].get<std::string>()),
                                       {Json{{"given_up", args["ms"]}}.dump()});
                               }}};

const TaskRegistrar square_task{{.name = kSquare,
                                 .parameters = {"i", {"ms", 0}, {"tag", nullptr}},
                                 .options = {},
                                 .body = [](Task& task, const Json& args) -> Json {
                                     // The wait comes before the record, so an entry means the
                                     // wait was over; a run cut short while sleeping leaves none.
                                     std::this_thread::sleep_for(std::chrono::milliseconds(args["ms"].get<long long>()));
                                     const long long i = args["i"].get<long long>();
                                     // The tag defaults to null, and then the task only returns
                                     // the square.
                                     if (args["tag"].is_string()) {
                                         record(task, args["tag"].get<std::string>(), Json{{"i", i}, {"pid", getpid()}});
                                     }
                                     return i * i;
                                 }}};

const TaskRegistrar collect_task{
    {.name = kCollect,
     .parameters = {"results", "tag", {"failures", 0}},
     .options = {.max_retries = 3, .default_retry_delay = std::chrono::milliseconds(50)},
     .body = [](Task& task, const Json& args) -> Json {
         // Every run is recorded, also one that goes on to retry: failures = 1 leaves two entries,
         // with retries 0 and 1. The id lets a test compare the task's identity between them.
         record(task, args["tag"].get<std::string>(),
                Json{{"results", args["results"]}, {"id", task.id()}, {"retries", task.retries()}});
         // Here too retry() must not return, or the results would be handed back as a success.
         if (task.retries() < args["failures"].get<int>()) task.retry();
         return args["results"];
     }}};

const TaskRegistrar chord_failed_task{{.name = kChordFailed,
                                       .parameters = {"failure", "tag"},
                                       .options = {},
                                       .body = [](Task& task, const Json& args) -> Json {
                                           // The failure is stored just as it was received, so a
                                           // test sees what the error hook was given.
                                           record(task, args["tag"].get<std::string>(), args["failure"]);
                                           return nullptr;
                                       }}};

const TaskRegistrar hold_task{{.name = kHold,
                               .parameters = {"mib", "ms"},
                               .options = {},
                               .body = [](Task&, const Json& args) -> Json {
                                   const auto mib = args["mib"].get<std::size_t>();
                                   // Shifting by 20 turns MiB into bytes, so 3 becomes 3145728.
                                   // The bytes are reported before the sleep, so that they are
                                   // held while the task waits.
                                   vesk_core::threading::keep_call_bytes(mib << 20, "Holder");
                                   std::this_thread::sleep_for(std::chrono::milliseconds(args["ms"].get<int>()));
                                   return mib;
                               }}};

const TaskRegistrar spend_task{{.name = kSpend,
                                .parameters = {"tag", "requests"},
                                .options = {},
                                .body = [](Task& task, const Json& args) -> Json {
                                    // Declared outside the try block so that the handler can still
                                    // read how far the loop came.
                                    long long charged = 0;
                                    try {
                                        // The counter moves only after a charge has returned, so a
                                        // refused charge is not counted: if the third one throws,
                                        // charged is 2.
                                        for (; charged < args["requests"].get<long long>(); ++charged) {
                                            vesk_core::threading::charge_outside_request("Spender");
                                        }
                                    } catch (...) {
                                        // Only a run that was cut off records its count; one that
                                        // makes all its requests just returns it. The rethrow
                                        // keeps the task a failure.
                                        record(task, args["tag"].get<std::string>(), Json{{"charged", charged}});
                                        throw;
                                    }
                                    return charged;
                                }}};

const TaskRegistrar post_task{{.name = kPost,
                               .parameters = {"tag", "url"},
                               .options = {},
                               .body = [](Task& task, const Json& args) -> Json {
                                   // Recorded before the request, so a test can act on the process
                                   // while the POST is still waiting for its answer.
                                   record(task, args["tag"].get<std::string>(), Json{{"started", getpid()}});
                                   vesk_core::http_client::HttpRequest request;
                                   request.method = "POST";
                                   request.url = args["url"].get<std::string>();
                                   request.timeout = std::chrono::seconds(60);
                                   // The response is not looked at, so the task fails here only if
                                   // send() throws.
                                   vesk_core::http_client::send(request);
                                   return getpid();
                               }}};

const TaskRegistrar post_many_task{{.name = kPostMany,
                                    .parameters = {"url", "count"},
                                    .options = {},
                                    .body = [](Task&, const Json& args) -> Json {
                                        vesk_core::http_client::HttpRequest request;
                                        request.method = "POST";
                                        request.url = args["url"].get<std::string>();
                                        const auto count = args["count"].get<long long>();
                                        // One request object serves all the sends. An exception
                                        // from send() ends the loop, and the count is then not
                                        // returned.
                                        for (long long i = 0; i < count; ++i) vesk_core::http_client::send(request);
                                        return count;
                                    }}};

}  // namespace

// Writers and effects() share this one format: prefix "p" and tag "t" give "p:effect:t".
std::string effect_key(const std::string& prefix, const std::string& tag) { return prefix + ":effect:" + tag; }

std::vector<Json> effects(const vesk_core::cache::CacheService& cache, const std::string& prefix,
                          const std::string& tag) {
    std::vector<Json> parsed;
    const auto stored = cache.get(effect_key(prefix, tag));
    // A key that does not exist yet means no effects so far, so a test can poll this while tasks
    // are running.
    if (!stored) return parsed;
    // The outer parse yields a list of strings and the inner one turns each string back into its
    // value.
    for (const auto& item : Json::parse(*stored)) parsed.push_back(Json::parse(item.get<std::string>()));
    return parsed;
}

}  // namespace vesk_test::tasks
