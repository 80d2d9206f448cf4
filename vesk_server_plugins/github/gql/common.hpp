#pragma once
// Common functions for GitHub GraphQL operations: the ordering enumerations of the list
// queries, the error check of every result, the DateTime text of GitHub's scalar and
// the page arguments of a connection field.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::github::gql {

// Direction for ordering results.
enum class GQLDirection { ASC, DESC };
// Issue order by model.
enum class GQLIssueOrderBy { CREATED_AT, UPDATED_AT, COMMENTS };

std::string_view to_string(GQLDirection direction) noexcept;
std::string_view to_string(GQLIssueOrderBy order) noexcept;

inline constexpr const char* kGraphqlErrorMessage = "Errors occurred while executing the query.";

// Raises GraphQLError when the result's "errors" holds at least one error; the data is
// not looked at. Each error's message and extensions are relayed with every text in
// them cut (vesk_core::redaction::relayed_outside_text).
void handle_graphql_error(const vesk_core::Json& response);

// The UTC text "YYYY-MM-DDTHH:MM:SSZ" of an ISO 8601 date or date-time (no zone is
// UTC, an offset is converted, fractions are dropped). vesk_core::ValueError
// "Unsupported datetime format: <text>" for text in no such form.
std::string to_datetime_string(const std::string& date_time);

// The inline form of the page arguments (page_arguments.hpp decides them for both
// forms): ", first: N" or ", last: N", then ", after: "/", before: " and the cursor as
// a GraphQL string literal when a cursor is given.
std::string construct_page_query(bool from_last, std::int64_t per_page, const std::optional<std::string>& cursor);

// A GraphQL string literal of any text, quotes included.
std::string graphql_string_literal(std::string_view text);

}  // namespace vesk_server_plugins::github::gql
