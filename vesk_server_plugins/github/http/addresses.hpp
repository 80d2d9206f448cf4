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

namespace vesk_core {
class ConfigService;
}

namespace vesk_server_plugins::github::http {

inline constexpr const char* kApiUrlKey = "GITHUB_API_URL";
inline constexpr const char* kGraphqlUrlKey = "GITHUB_GRAPHQL_URL";
inline constexpr const char* kWebUrlKey = "GITHUB_WEB_URL";

struct GithubAddresses {
    std::string api_url = "https://api.github.com";
    std::string graphql_url = "https://api.github.com/graphql";
    std::string web_url = "https://github.com";
    // A PEM bundle trusted instead of the system's: only tests and benchmarks that serve
    // TLS with a certificate of their own set it; no setting reaches it.
    std::string ca_file;

    static GithubAddresses from_config(const vesk_core::ConfigService& config);
};

}  // namespace vesk_server_plugins::github::http
