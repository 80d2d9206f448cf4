#pragma once
// A whole Projects V2 board, as the items load reads it: 100 items a page
// (GetProjectItems with the organisation, the number and the cursor as variables only)
// until hasNextPage is false, then cached whole for 10800 s ("[]" too). A failure on any
// page fails the load: nothing is cached.
#include <cstdint>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/entities/project.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"

namespace vesk_server_plugins::github::tasks::get_list_project_items_task {

using vesk_core::Json;
using entities::ProjectItem;

// PROJECT_ITEM_FRAGMENT, "\n\n", then the GetProjectItems operation.
const std::string& project_items_query();

// The whole board: from the entry under `key` when present, else paged from GitHub and
// cached for 10800 s. Any failure on a page ends the load with that error, caching
// nothing; so does a cursor GitHub gave before or a board longer than
// constant::MAX_PROJECT_ITEM_PAGES pages (vesk_core::OutsideAnswerError, 502).
std::vector<ProjectItem> get_items_from_project_process(const std::string& organization, std::int64_t number,
                                                        const auth::AuthenticationScheme& auth_scheme,
                                                        const http::GithubAddresses& addresses,
                                                        const vesk_core::cache::CacheService& cache_service,
                                                        const std::string& key);

}  // namespace vesk_server_plugins::github::tasks::get_list_project_items_task
