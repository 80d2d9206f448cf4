#pragma once
// The items of a Projects V2 board: the custom-field filters, the request parameter and
// summary records, the board query, and the task that loads a board on a worker.
//
// A board is read 100 items a page (GetProjectItems with the organisation, the number
// and the cursor as variables only) until hasNextPage is false, and cached whole for
// 10800 s ("[]" too). A transport failure on any page fails the load: nothing is
// cached. The request processing filters by status, type, the created and updated
// ranges and the custom fields, in that order, then cuts a page with its meta or counts
// a summary, and POSTs {"data", "meta"} to the callback URLs. The task reads the sealed
// credential hand-off once and deletes it; without callback URLs it only fills the
// cache; when it fails for good the callbacks get the empty page's meta plus
// "errors": [text].
//
// The module's parts, each with one job: the custom-field filter language
// (project_item_filters.hpp), the request's records (project_items_records.hpp), the
// board load (project_board.hpp), the filtering (project_items_filtering.hpp) and the
// page, summary and payloads (project_items_payload.hpp). This header gives them all
// with the task.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_core/tasks/signature.hpp"
#include "vesk_server_plugins/github/tasks/project_board.hpp"
#include "vesk_server_plugins/github/tasks/project_item_filters.hpp"
#include "vesk_server_plugins/github/tasks/project_items_filtering.hpp"
#include "vesk_server_plugins/github/tasks/project_items_payload.hpp"
#include "vesk_server_plugins/github/tasks/project_items_records.hpp"

namespace vesk_server_plugins::github::tasks::get_list_project_items_task {

inline constexpr std::string_view GET_ITEMS_FROM_PROJECT_TASK =
    "vesk_server_plugins.github.tasks.get_list_project_items_task.get_items_from_project_task";
// The board credential hand-off is sealed under this label's key.
inline constexpr std::string_view PROJECT_ITEMS_HAND_OFF_KEY_LABEL = "github.project_items.hand_off";

// Filters, then the page (page and per_page below 1 read as 1 and the default 30) or
// the summary, which is POSTed to the callback URLs with meta {} and returned.
ProcessedItems process_items_from_project_request(const std::vector<ProjectItem>& items,
                                                  const GetItemsFromProjectParameter& parameter, std::int64_t page,
                                                  std::int64_t per_page);

// Seals the token under `auth_schema_key` (10800 s); the task takes it once.
void save_project_items_token(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                              const std::string& auth_schema_key, std::string_view token);

// (organization, number, auth_schema_key, item_key, parameter, page, per_page).
vesk_core::tasks::Signature project_items_signature(const std::string& organization, std::int64_t number,
                                                    const std::string& auth_schema_key, const std::string& item_key,
                                                    const GetItemsFromProjectParameter& parameter, std::int64_t page,
                                                    std::int64_t per_page);

Json get_items_from_project_task(vesk_core::tasks::Task& task, const Json& arguments);

}  // namespace vesk_server_plugins::github::tasks::get_list_project_items_task
