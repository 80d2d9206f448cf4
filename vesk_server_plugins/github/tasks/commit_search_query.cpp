/*
 * Checks the texts a caller puts into a commit search and joins them into a pull-request query for
 * one repository, in which blanks separate the qualifiers.
 */
#include "vesk_server_plugins/github/tasks/commit_search_query.hpp"

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/github/base/dates.hpp"

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

using handler::model::DateTime;

void check_search_text(std::string_view field_name, std::string_view text) {
    // Read as unsigned so that bytes of 0x80 and above, as in UTF-8 names, are not negative and do
    // not fall under the 0x20 limit.
    for (const unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'') {
            throw vesk_core::ValueError(std::string(field_name) +
                                        " must not hold whitespace, quotes or control characters");
        }
    }
}

// Stops at the first text refused, with the repositories checked before the author.
void check_commit_search_inputs(const std::vector<std::string>& repositories, const std::optional<std::string>& author) {
    for (const auto& repository : repositories) check_search_text("repositories", repository);
    if (author) check_search_text("author", *author);
}

std::string build_pr_search_query(const std::string& repository, const std::optional<std::string>& author,
                                  const std::optional<DateTime>& since_date, const std::optional<DateTime>& until_date) {
    // A guard behind the routes' own check: a blank or quote would widen the search.
    check_search_text("repository", repository);
    if (author) check_search_text("author", *author);
    std::string query = "repo:" + repository + " is:pr";
    // An empty author passes the check but adds nothing, as a bare "author:" would. Repository
    // "o/r" with author "ann" and no dates gives "repo:o/r is:pr author:ann".
    if (author && !author->empty()) query += " author:" + *author;
    // Both bounds must be tested first, since either single-bound branch would also accept this
    // case and drop the other date.
    if (since_date && until_date) {
        query += " created:" + base::calendar_date(*since_date) + ".." + base::calendar_date(*until_date);
    } else if (since_date) {
        query += " created:>=" + base::calendar_date(*since_date);
    } else if (until_date) {
        query += " created:<=" + base::calendar_date(*until_date);
    }
    return query;
}

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
