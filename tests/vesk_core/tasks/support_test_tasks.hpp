#pragma once
// Tasks the task-queue tests send, registered in the process-wide registry of the test
// executable and of the test worker program alike. Their effects go to the app's cache
// under "<VESK_TASK_PREFIX>:effect:<tag>" (JSON lists, appended atomically), so a test
// sees what ran, where and how often, whichever process ran it.
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::cache {
class CacheService;
}

namespace vesk_test::tasks {

inline constexpr const char* kAdd = "tests.tasks.add";              // (a, b=0) -> a + b
inline constexpr const char* kEcho = "tests.tasks.echo";            // (value, extra=null) -> {value, extra}
inline constexpr const char* kRecord = "tests.tasks.record";        // (tag, value) -> value; records value
inline constexpr const char* kFlaky = "tests.tasks.flaky";          // (tag, failures, countdown_ms) -> retries
inline constexpr const char* kFail = "tests.tasks.fail";            // (message) raises it
inline constexpr const char* kSlow = "tests.tasks.slow";            // (tag, ms) -> pid; records pid at start,
                                                                    // {"given_up": ms} when given up
inline constexpr const char* kSquare = "tests.tasks.square";        // (i, ms=0, tag=null) -> i * i; records {i, pid}
inline constexpr const char* kCollect = "tests.tasks.collect";      // chord callback (results, tag, failures=0):
                                                                    // records {results, id, retries}, retries `failures` times
inline constexpr const char* kChordFailed = "tests.tasks.chord_failed";  // error hook (failure, tag)
inline constexpr const char* kSpend = "tests.tasks.spend";          // (tag, requests) -> requests charged;
                                                                    // records {"charged"} when the budget ends them
inline constexpr const char* kPost = "tests.tasks.post";            // (tag, url) -> pid once the POST got
                                                                    // a status; records pid at start
inline constexpr const char* kHold = "tests.tasks.hold";            // (mib, ms) -> mib once it kept mib MiB
                                                                    // for its call for ms
inline constexpr const char* kPostMany = "tests.tasks.post_many";   // (url, count) -> count, POSTing to url
                                                                    // that often, or until the budget ends it

// The cache key under which the tasks record effects for `tag`.
std::string effect_key(const std::string& prefix, const std::string& tag);

// The effects recorded for `tag`, each parsed back from JSON text.
std::vector<vesk_core::Json> effects(const vesk_core::cache::CacheService& cache, const std::string& prefix,
                                     const std::string& tag);

}  // namespace vesk_test::tasks
