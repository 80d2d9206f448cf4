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

#include "vesk_server_plugins/github/gql/project.hpp"

namespace vesk_core::cache {
class CacheService;
}
namespace vesk_server_plugins::auth {
class AuthenticationScheme;
}
namespace vesk_server_plugins::github::http {
struct GithubAddresses;
}

namespace vesk_server_plugins::github::helper {

struct ProjectListQuery {
    std::optional<std::string> query;
    std::optional<std::string> min_permission_level;
    std::optional<std::string> order_by;
    std::optional<std::string> direction;
    std::optional<std::int64_t> per_page;
    std::optional<std::string> cursor;
    bool from_last = false;
};

std::pair<std::vector<gql::ProjectData>, http::GithubApiCursorMeta> get_projects_list(
    const auth::AuthenticationScheme& auth_scheme, const std::string& organization,
    const vesk_core::cache::CacheService* cache_service, const http::GithubAddresses& addresses,
    const ProjectListQuery& list_query = {}, bool force_new = false);

// The GraphQL variables of one page.
vesk_core::Json project_list_variables(const std::string& organization, const ProjectListQuery& list_query);

}  // namespace vesk_server_plugins::github::helper
