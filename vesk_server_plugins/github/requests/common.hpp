#pragma once
// What the GitHub request bodies share: the cursor-paging base, the two date readers
// and the checks that refuse a body whose date fields do not read.
//
// Two date grammars:
//   ISO 8601 (list_commits, search_commits, comments, project items): the wide reading
//     of DateTime::parse_iso8601; "Invalid date format for <field>: Date must be in
//     ISO 8601 format".
//   "%Y-%m-%d" (the issue and pull-request searches): a four-digit year, a month and a
//     day of one or two digits, hyphens, nothing after, a day the calendar has;
//     "Invalid date format for <field>: " + the reader's text. The searches read their
//     dates with the same reader, so what the body passes the search can use.
// Null and "" pass both and stay as they are; the first failing field ends the check.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/handler/model.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"

namespace vesk_server_plugins::github::requests {

using handler::model::DateTime;
using DateField = std::pair<const char*, const std::optional<std::string>*>;

// Nothing for null or ""; ValueError "Date must be in ISO 8601 format" otherwise.
std::optional<DateTime> validate_date_format(const std::optional<std::string>& value);
void validate_fields_datetime_iso_8601(const std::vector<DateField>& fields);

// The "%Y-%m-%d" reader; ValueError with its own text for anything else.
DateTime read_github_date(std::string_view text);
// Nothing for null or "", else read_github_date.
std::optional<DateTime> read_optional_github_date(const std::optional<std::string>& value);
void validate_fields_github_date(const std::vector<DateField>& fields);

#define VESK_GITHUB_PER_PAGE_TEXT "100"

struct GithubCursorListRequest : handler::BaseRequestModel {
    std::optional<std::int64_t> per_page = constant::DEFAULT_ITEM_PER_PAGE;
    std::optional<std::string> cursor;
    std::optional<bool> from_last = false;

    static constexpr const char* model_name = "GithubCursorListRequest";
    static constexpr const char* model_description = "Request model for listing items with pagination.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&GithubCursorListRequest::per_page, "per_page")
            .default_value(constant::DEFAULT_ITEM_PER_PAGE)
            .ge(constant::MINIMUM_ITEM_PER_PAGE)
            .le(constant::MAXIMUM_ITEM_PER_PAGE)
            .description("The number of results per page (max " VESK_GITHUB_PER_PAGE_TEXT ")."),
        handler::model::field(&GithubCursorListRequest::cursor, "cursor").description("Returns the next page of items."),
        handler::model::field(&GithubCursorListRequest::from_last, "from_last")
            .default_value(false)
            .description("Used to paginate in reverse."));
};

}  // namespace vesk_server_plugins::github::requests
