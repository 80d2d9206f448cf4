#pragma once
// Where the GitHub plug-in reaches GitHub. Each address is a setting whose default is
// GitHub's public one:
//
//   GITHUB_API_URL       https://api.github.com          (REST: calls, /user, revocation)
//   GITHUB_GRAPHQL_URL   https://api.github.com/graphql  (GraphQL endpoint)
//   GITHUB_WEB_URL       https://github.com              (OAuth authorize and token)
//
// A trailing slash of a configured address is dropped. Task-queue workers build the
// same addresses from the configuration they carry.
#include <string>

#include "vesk_server_plugins/common/settings.hpp"

namespace vesk_server_plugins::github::http {

inline constexpr common::Setting kApiUrl{"GITHUB_API_URL", "https://api.github.com"};
inline constexpr common::Setting kGraphqlUrl{"GITHUB_GRAPHQL_URL", "https://api.github.com/graphql"};
inline constexpr common::Setting kWebUrl{"GITHUB_WEB_URL", "https://github.com"};

struct GithubAddresses {
    std::string api_url = kApiUrl.fallback;
    std::string graphql_url = kGraphqlUrl.fallback;
    std::string web_url = kWebUrl.fallback;
    // A PEM bundle trusted instead of the system's: only tests and benchmarks that serve
    // TLS with a certificate of their own set it; no setting reaches it.
    std::string ca_file;

    static GithubAddresses from_config(const vesk_core::ConfigService& config);
};

}  // namespace vesk_server_plugins::github::http
