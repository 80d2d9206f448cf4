#include "vesk_server_plugins/github/helper/organization.hpp"

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"

namespace vesk_server_plugins::github::helper {

std::string get_organization_node_id_from_name(const auth::AuthenticationScheme& auth_scheme,
                                               const vesk_core::cache::CacheService& cache_service,
                                               const std::string& organization_name,
                                               const http::GithubAddresses& addresses) {
    const std::string key = vesk_core::cache::CacheService::build_key("github", "organization", "id", organization_name);
    if (auto cached = cache_service.get(key); cached && !cached->empty()) return *cached;
    const auto data = query_github_gql(auth_scheme, kOrganizationIdQuery, vesk_core::Json{{"login", organization_name}},
                                       addresses, {{"X-Github-Next-Global-ID", "1"}});
    const auto organization = data.is_object() ? data.find("organization") : data.end();
    if (organization == data.end() || !organization->is_object()) {
        throw http::GithubAnswerError("organization", "organization", "Input should be an object");
    }
    const auto id_member = organization->find("id");
    if (id_member == organization->end() || !id_member->is_string()) {
        throw http::GithubAnswerError("organization", "organization.id", "Input should be a valid string");
    }
    std::string id = id_member->get<std::string>();
    cache_service.set(key, id);
    return id;
}

}  // namespace vesk_server_plugins::github::helper
