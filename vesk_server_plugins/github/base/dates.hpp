#pragma once
// The two readings of a date the GitHub operations, records and tasks share.
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"

namespace vesk_server_plugins::github::base {

using handler::model::DateTime;

// Nothing for absent or empty text; vesk_core::ValueError for text that is not ISO 8601.
std::optional<DateTime> convert_to_datetime(const std::optional<std::string>& date_str);

// The lenient reading of a date from GitHub data or a filter: a date-time, a date text
// or nothing; `default_value` (logged) for anything unreadable.
std::optional<DateTime> parse_date(const vesk_core::Json& date_value,
                                   const std::optional<DateTime>& default_value = std::nullopt);

// "YYYY-MM-DD" of the value as written, as GitHub's search qualifiers and the cache keys
// take a day.
std::string calendar_date(const DateTime& value);

}  // namespace vesk_server_plugins::github::base
