#pragma once
// The GraphQL node id of an organisation by its login, asked of GitHub once per name and
// kept in the host cache without lifetime under build_key("github", "organization",
// "id", <name as given>). The login travels as a GraphQL variable, never in the text.
#include <string>

#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/github/http/addresses_fwd.hpp"

namespace vesk_server_plugins::github::helper {

inline constexpr const char* kOrganizationIdQuery = "query OrganizationId($login: String!) { organization(login: $login) { id } }";

// GraphQLError (400) for an organisation GitHub does not know; nothing is cached then.
std::string get_organization_node_id_from_name(const auth::AuthenticationScheme& auth_scheme,
                                               const vesk_core::cache::CacheService& cache_service,
                                               const std::string& organization_name,
                                               const http::GithubAddresses& addresses);

}  // namespace vesk_server_plugins::github::helper
