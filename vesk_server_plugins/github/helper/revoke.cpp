/*
 * Ends a token or a whole grant at GitHub through the OAuth app's own credentials. Both public
 * calls go through delete_at_application and differ in the last path segment they hand it. It
 * first reads the two settings through required_github_setting, so a missing one throws before a
 * request is built, then sends one DELETE and turns an error status into an exception. Nothing is
 * kept between calls.
 */
#include "vesk_server_plugins/github/helper/revoke.hpp"

#include <chrono>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/http/github_error.hpp"

namespace vesk_server_plugins::github::helper {
namespace {

// `what` goes into the path as it stands, without encoding, so it must be a fixed segment such as
// "grant" or "token". A normal return means GitHub answered with a success status.
void delete_at_application(const vesk_core::ConfigService& config, const std::string& token,
                           const http::GithubAddresses& addresses, const char* what) {
    const std::string client_id = required_github_setting(config, kClientIdKey);
    const std::string client_secret = required_github_setting(config, kClientSecretKey);
    vesk_core::http_client::HttpRequest request;
    request.method = "DELETE";
    // The client id is encoded because it comes from the configuration and must stay one path
    // segment.
    request.url = addresses.api_url + "/applications/" + vesk_core::http_client::url_encode(client_id) + "/" + what;
    request.header("Accept", "application/vnd.github+json");
    request.header("X-GitHub-Api-Version", constant::CURRENT_API_VERSION);
    request.basic_auth = std::make_pair(client_id, client_secret);
    request.json(vesk_core::Json{{"access_token", token}});
    request.timeout = std::chrono::seconds(constant::DEFAULT_TIMEOUT);
    request.connect_timeout = std::chrono::seconds(constant::DEFAULT_TIMEOUT);
    request.ca_file = addresses.ca_file;
    const auto response = vesk_core::http_client::send(request);
    if (!response.ok()) throw http::GithubApiError::from_response(response);
}

}  // namespace

// An empty value counts as unset, so a caller gets a non-empty string or the exception.
std::string required_github_setting(const vesk_core::ConfigService& config, const char* key) {
    auto value = config.get_string(key);
    if (!value || value->empty()) {
        throw vesk_core::VeskException(std::string(key) + " is not configured; the GitHub plug-in cannot call GitHub.",
                                       500);
    }
    return *value;
}

void revoke_github_access_token(const vesk_core::ConfigService& config, const std::string& token,
                                const http::GithubAddresses& addresses) {
    delete_at_application(config, token, addresses, "grant");
}

void revoke_github_token(const vesk_core::ConfigService& config, const std::string& token,
                         const http::GithubAddresses& addresses) {
    delete_at_application(config, token, addresses, "token");
}

}  // namespace vesk_server_plugins::github::helper
