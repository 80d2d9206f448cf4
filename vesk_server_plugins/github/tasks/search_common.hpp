#pragma once
// What the issue and pull-request searches share on the task queue.
//
// A search fans out into one fetch task per repository, whose result is the 4-tuple
// [repository, raw objects, project details keyed by number text, error text or null],
// and one aggregation that turns the tuples into the payload
//   {"data": [records], "meta": {"repositories", "total", "<who>_summary",
//                                "assignee_summary", "errors"}}
// and POSTs it to the callback URLs. When the search fails for good (a fetch task
// cannot read its credential, the tuples are malformed), the callbacks get the same
// payload for no records with the failure's text as the only error, so no caller waits
// for ever: the aggregation sends it on its own failure, and the chord's error hook
// (search_failure_signature) when a fetch task fails.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_core/tasks/signature.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"

namespace vesk_server_plugins::github::tasks {

using vesk_core::Json;
using handler::model::DateTime;

// The member of the aggregation's parameters that names where the dispatch cut the
// repositories it fanned out over; the aggregation adds it to the payload's errors.
inline constexpr const char* kSearchCutParameter = "repositories_cut";

// The credential hand-off of both searches is sealed under this label's key.
inline constexpr std::string_view SEARCH_HAND_OFF_KEY_LABEL = "github.search.hand_off";

// Seals the user's token under `auth_key` for `ttl` (the searches' 3600 s).
void save_search_token(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                       const std::string& auth_key, std::string_view token, std::chrono::seconds ttl);
// The token under `auth_key`; common::CredentialHandOffError when it is absent or does
// not open. The entry stays: every fetch task of the search reads it.
std::string load_search_token(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                              const std::string& auth_key);
// The token a fetch task's "auth_key" argument names, through the task's cache and
// settings; throws as load_search_token does, before the task calls GitHub.
std::string fetch_task_token(vesk_core::tasks::Task& task, const Json& arguments);

// The dispatch time as a key part: local clock, no zone, ISO 8601 with microseconds
// when there are any ("2024-05-01T10:00:00.123456").
std::string dispatch_time_text(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// A date-time as the parameter maps carry it and their digests hash it: date, one
// space, time, ".ffffff" only for non-zero microseconds, and the UTC offset "+HH:MM"
// only when the value has a zone ("Z" is written "+00:00").
std::string parameter_datetime_text(const DateTime& value);

// The lowercase hex SHA-512 of the parameters' JSON text (members in their order, ", "
// and ": ", every character outside ASCII as a \u escape).
std::string parameter_digest(const Json& parameters);

// The lenient reading of GitHub's and the parameter maps' times: a zoned instant, a
// value without zone taken as UTC; nothing (with a warning) for text that is no
// date-time, and nothing without a warning for null or "".
std::optional<DateTime> parse_github_datetime(const Json& value);

// The signature the chord's on_error runs: the queue puts the failure
// {"chord_id", "task_id", "task", "error"} in front of (repositories, fields, callback_urls).
vesk_core::tasks::Signature search_failure_signature(std::string_view hook_task, const std::vector<std::string>& repositories,
                                                     const Json& fields, const Json& callback_urls);

}  // namespace vesk_server_plugins::github::tasks
