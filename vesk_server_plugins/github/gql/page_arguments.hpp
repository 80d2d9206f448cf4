#pragma once
// The page arguments of one connection read, decided once and written in either form:
// as GraphQL variables (the issue and pull-request documents declare $first, $after,
// $last and $before) or inline in a document's text (the project list), where the
// cursor is an escaped GraphQL string so any cursor text stays one argument.
//
// Reading forwards: first = per_page and, for a non-empty cursor, after = cursor;
// with from_last: last = per_page and before = cursor. An empty cursor adds nothing.
#include <cstdint>
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::github::gql {

struct PageArguments {
    const char* count_name = "first";  // "first" or "last"
    std::int64_t count = 0;
    const char* cursor_name = "after";  // "after" or "before"
    std::optional<std::string> cursor;  // set only when non-empty
};

PageArguments decide_page_arguments(bool from_last, std::int64_t per_page, const std::optional<std::string>& cursor);

// {"first": 30} or {"last": 30, "before": "..."}, added to `variables`.
void add_page_variables(vesk_core::Json& variables, const PageArguments& arguments);
// ", first: 30" or ", last: 30, before: \"...\"".
std::string inline_page_arguments(const PageArguments& arguments);

// The variable definitions and connection arguments of a paged document.
inline constexpr const char* PAGE_VARIABLE_DEFINITIONS = "$first: Int, $after: String, $last: Int, $before: String";
inline constexpr const char* PAGE_CONNECTION_ARGUMENTS = "first: $first, after: $after, last: $last, before: $before";

}  // namespace vesk_server_plugins::github::gql
