#pragma once
// The date rule the Google request bodies share (Drive's permission expiry, Docs' comment
// filters): an RFC 3339 date-time, or nothing.
#include <optional>
#include <string>
#include <string_view>

#include "vesk_server_plugins/handler/model/date_time.hpp"

namespace vesk_server_plugins::google::requests {

// Absent for an absent value or the empty text; otherwise the date-time the text denotes
// (the forms of handler::model::DateTime::parse_iso8601), or vesk_core::ValueError "Date must be in
// RFC 3339 format". A text of blanks is not empty and is refused.
std::optional<handler::model::DateTime> validate_date_format(const std::optional<std::string>& date);

// The check of one date member of a body: validate_date_format, its refusal reported as
// "Invalid date format for <name>: <its message>".
void validate_date_member(std::string_view name, const std::optional<std::string>& value);

}  // namespace vesk_server_plugins::google::requests
