#pragma once
// The text of a commit search: the checks on what the caller writes into it, and the
// pull-request search it becomes for one repository.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_server_plugins/handler/model/date_time.hpp"

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

// Refuses (vesk_core::ValueError, 400, naming `field_name`) a text that would change the
// search it is written into: any whitespace, a quote (" or ') or a control character.
// Empty text passes (it adds no qualifier).
void check_search_text(std::string_view field_name, std::string_view text);
// check_search_text over every repository ("repositories") and the author ("author").
void check_commit_search_inputs(const std::vector<std::string>& repositories, const std::optional<std::string>& author);

// "repo:<repository> is:pr", then "author:<author>" when non-empty, then "created:A..B",
// "created:>=A" or "created:<=B" (dates as YYYY-MM-DD of the value itself), joined by
// one space. Runs check_search_text on both texts first.
std::string build_pr_search_query(const std::string& repository, const std::optional<std::string>& author,
                                  const std::optional<handler::model::DateTime>& since_date,
                                  const std::optional<handler::model::DateTime>& until_date);

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
