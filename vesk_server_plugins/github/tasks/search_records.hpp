#pragma once
// Record-building pieces both search aggregations share.
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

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

}  // namespace vesk_server_plugins::github::tasks
