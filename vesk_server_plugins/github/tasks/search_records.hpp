#pragma once
// Record-building pieces both search aggregations share.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/tasks/task.hpp"

namespace vesk_server_plugins::github::tasks {

using vesk_core::Json;

// The "login" of a user-like member: null when it is absent, null or empty (also an
// empty object), the login (or null) of an object; std::invalid_argument for any other
// value.
Json login_of(const Json& object, const char* member);
// The "title" of "milestone", by the same rule.
Json milestone_title(const Json& object);
// The `member` of every entry of the list `list_member` (empty when absent); an entry
// without it gives null; std::invalid_argument when the list is not a list of objects.
Json names_of(const Json& object, const char* list_member, const char* member);
// The value of `member`, null when absent.
Json member_or_null(const Json& object, const char* member);

// Whether `fields` (texts) holds `name`.
bool has_field(const Json& fields, const std::string& name);

// The search payload: data, then meta {repositories, total, <who>_summary,
// assignee_summary, errors}; a summary is the count map over `records` when `fields`
// holds its field, else null; data is cut to 5 when `summarize`.
Json search_payload(const Json& repositories, std::vector<Json> records, const Json& fields, bool summarize,
                    const char* who, const Json& errors);

// One fetch tuple checked: an array (or tuple) of exactly four items.
const Json& checked_fetch_result(const Json& result);

// The project details stored under the decimal text of `number`, or null.
Json project_details_of(const Json& number, const Json& project_details);

// Walks the fetch tuples in order: each is checked and its project details rebuilt
// (both throw on a malformed tuple), then `walk(repository, raw objects, project
// details)` runs. Gives the repositories and the non-empty error texts, in order.
struct WalkedResults {
    Json repositories = Json::array();
    Json errors = Json::array();
};
WalkedResults walk_fetch_results(
    const Json& results, const std::function<void(const std::string&, const Json&, const Json&)>& walk);

// The failure's text out of the chord's failure record {"error": ...}.
std::string failure_text(const Json& failure);
// Queues `payload` to the callback URLs (none for null or an empty list) and gives it back.
Json deliver_payload(Json payload, const Json& callback_urls);

// The payload for no records with `error` as the only error.
using FailurePayload = Json (*)(const Json& repositories, const Json& fields, const std::string& error);
// An aggregation: the payload of (results, fields, parameters, summarize).
using Aggregation = Json (*)(const Json& results, const Json& fields, const Json& parameters, bool summarize);

// The aggregation task's body: the payload to the callbacks; when the aggregation fails,
// the failure payload goes to them once and the task still fails with the error.
Json run_aggregation(const Json& arguments, Aggregation aggregate, FailurePayload failure_payload);
// The failure hook's body: the failure payload of the chord's failure to the callbacks.
Json report_failure(const Json& arguments, FailurePayload failure_payload, const char* search);

// Registers one search's three tasks (its per-repository fetch, its aggregation and its
// failure hook) under their names, with the parameters both searches share: the web side
// builds the same signatures for either.
struct SearchTaskRegistrars {
    SearchTaskRegistrars(std::string_view fetch, vesk_core::tasks::TaskBody fetch_body, std::string_view aggregation,
                         vesk_core::tasks::TaskBody aggregation_body, std::string_view hook,
                         vesk_core::tasks::TaskBody hook_body);
};

}  // namespace vesk_server_plugins::github::tasks
