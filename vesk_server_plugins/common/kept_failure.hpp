#pragma once
// The failure of a background count kept under the count's own cache key. A count that
// stopped at one of the server's limits (a page cap, a folder walk's bound, its request
// budget) would stop there again: started anew on every poll, it never ended and kept its
// callers reading "processing". Such a failure replaces the count's marker for
// VESK_COUNT_FAILURE_SECONDS (600) and every request within that time answers it as the
// route's error (502, the limit's text) without starting the count. Any other failure (an
// outside 5xx, a lost connection, an answer the server cannot use, a worker that gave up)
// still removes the marker, so the next request starts again.
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/host_fwd.hpp"

namespace vesk_server_plugins::common {

inline constexpr std::string_view COUNT_FAILURE_SECONDS_SETTING = "VESK_COUNT_FAILURE_SECONDS";
inline constexpr std::chrono::seconds DEFAULT_COUNT_FAILURE_TTL{600};

// How long a failure is kept; the default without a configuration.
std::chrono::seconds count_failure_ttl(const vesk_core::ConfigService* config);

// The text of `failure` when a limit stopped the count (vesk_core::LimitReached, or the
// calling thread's budget stopped), else none. Read inside the count's budget scope.
std::optional<std::string> limit_failure_text(const std::exception_ptr& failure);

// The cache value that keeps a failure's text, and the text a cache value keeps, if any.
std::string kept_failure_value(std::string_view text);
std::optional<std::string> kept_failure_of(std::string_view value);

// Answers a kept failure: OutsideAnswerError (502) with its text.
[[noreturn]] void answer_kept_failure(const std::string& text);

// After a count failed with `failure`: a limit's failure is kept under `key`, anything
// else removes the key.
void keep_or_forget_count(const vesk_core::cache::CacheService& cache, const std::string& key,
                          const std::exception_ptr& failure, const vesk_core::ConfigService* config);

}  // namespace vesk_server_plugins::common
