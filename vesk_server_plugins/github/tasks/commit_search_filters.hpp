#pragma once
// The filters of a commit search as they travel to its tasks and back.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/github/entities/commit.hpp"

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

using vesk_core::Json;
using entities::SearchFilters;

// {"author", "since_date", "until_date", "fields"}, dates as ISO texts (zone as written)
// or null; and back, refusing any other member or kind with vesk_core::ValueError.
Json filters_to_json(const SearchFilters& filters);
SearchFilters filters_from_json(const Json& filters);

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
