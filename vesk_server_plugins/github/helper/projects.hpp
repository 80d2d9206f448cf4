#pragma once
// An organisation's Projects V2 boards, one cursor page at a time over GraphQL, kept
// 10800 s under build_key("github::projects", "list", <organisation:query:cursor:
// from_last:per_page:order_by:direction:min_permission_level>, <token digest>): which
// boards a caller sees depends on its rights, so a page answers only its credential.
// orderBy is sent only with an order field or a direction (defaults "NUMBER", "ASC").
// The page is cached after it maps, so an answer that does not map is not served again.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/gql/project.hpp"
#include "vesk_server_plugins/github/http/addresses_fwd.hpp"
#include "vesk_server_plugins/github/requests/projects.hpp"
#include "vesk_server_plugins/github/tasks/project_items_payload.hpp"

namespace vesk_server_plugins::github::helper {

std::pair<std::vector<gql::ProjectData>, http::GithubApiCursorMeta> get_projects_list(
    const auth::AuthenticationScheme& auth_scheme, const requests::GithubListProjectsRequest& request,
    const vesk_core::cache::CacheService* cache_service, const http::GithubAddresses& addresses,
    bool force_new = false);

// The items of one board, filtered, then a page or the summary; nothing when the load
// went to a worker. The board lives under build_key("github::projects", "item",
// <organisation>, <number>, <token digest>); a cached empty board ("[]") is a hit.
// force_new drops it first. On the worker road the token is sealed for the task under
// "item_auth" with a fresh id as last part, so two loads never share (and the first
// delete) one hand-off. "Organization and number must be provided" (400) before
// anything is read. The request's filters, summary and callback URLs travel to the
// processing (and to a worker) as the task's GetItemsFromProjectParameter.
std::optional<tasks::get_list_project_items_task::ProcessedItems> get_items_from_project(
    const requests::GithubListProjectCardsRequest& request, const auth::AuthenticationScheme& auth_scheme,
    const vesk_core::cache::CacheService& cache_service, const vesk_core::ConfigService& config);

// The GraphQL variables of one page.
vesk_core::Json project_list_variables(const requests::GithubListProjectsRequest& request);

}  // namespace vesk_server_plugins::github::helper
