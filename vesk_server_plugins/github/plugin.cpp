/*
 * Links users' GitHub accounts to the server by OAuth, and looks up, selects and removes those
 * links. A sign-in starts in initialize_authorization, which creates a state and builds the
 * address of GitHub's consent page. It ends in success_authorize_callback, which trades the code
 * for a token, asks GitHub whose token it is and stores the record. The other operations take the
 * client and user from the request's headers and work on the stored records of that pair. The
 * constructor also sets the default credential, if one is configured, and creates the routes.
 */
#include "vesk_server_plugins/github/plugin.hpp"

#include <cctype>
#include <chrono>
#include <exception>

#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/redaction/outside_failure.hpp"
#include "vesk_server_plugins/common/form_query.hpp"
#include "vesk_core/store/third_party_integration_auth.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/common/helper/integration.hpp"
#include "vesk_server_plugins/common/link_step.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/helper/revoke.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"
#include "vesk_server_plugins/github/http/github_error.hpp"

namespace vesk_server_plugins::github {
namespace {

using vesk_core::Json;
namespace http_client = vesk_core::http_client;

constexpr const char* kMask = "********";

std::shared_ptr<spdlog::logger> plugin_logger() { return vesk_core::log::get("vesk_server_plugins.github.plugin"); }

// Splits at each comma: "repo,read:org" gives two entries. Empty text gives no entries rather than
// one empty one, but an empty piece between two commas is kept.
std::vector<std::string> split_scopes(const std::string& scope) {
    std::vector<std::string> scopes;
    if (scope.empty()) return scopes;
    std::size_t start = 0;
    while (true) {
        const auto comma = scope.find(',', start);
        // For the last piece `comma` is npos, and npos - start is still longer than what is left,
        // so substr takes the rest.
        scopes.push_back(scope.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return scopes;
}

// Master keys get the server's own token; without one they are refused rather than sent
// to GitHub with an empty token.
common::helper::IntegrationOptions integration_options() {
    return {.master_key = common::helper::MasterKeyRule::default_credential(
                503, std::string("No default GitHub credential (GITHUB_API_KEY) is set for master-key requests on ") +
                         GithubApiRoutes::INTEGRATION_NAME + "."),
            .state_ttl = GithubApiPlugin::GITHUB_STATE_CACHE_TTL};
}

}  // namespace

// The scopes a sign-in asks for. What is stored with a record is the scope text of GitHub's token
// answer, which may differ. The list is built on the first call and lives as long as the program,
// so the reference stays valid.
const std::vector<std::string>& GithubApiPlugin::auth_scopes() {
    static const std::vector<std::string> scopes{"repo", "project", "read:user", "read:org"};
    return scopes;
}

GithubApiPlugin::GithubApiPlugin(const vesk_core::plugin::PluginContext& context)
    : ThirdPartyIntegrationPlugin(context, integration_options()) {
    const auto api_key = config() ? config()->get_string(kApiKeyKey) : std::nullopt;
    // An empty key counts as no key: no default scheme is set, instead of one that would send an
    // empty bearer token.
    if (api_key && !api_key->empty()) {
        with_authentication_scheme(std::make_shared<const vesk_server_plugins::auth::BearerTokenAuthentication>(*api_key));
    }
    routes_ = GithubApiRoutes::create(*router(), master_key_policy(), services().client_aware_service,
                                      services().verify_token_service, services().third_party_integration_service,
                                      cache(), config());
}

http::GithubAddresses GithubApiPlugin::addresses() const {
    return config() ? http::GithubAddresses::from_config(*config()) : http::GithubAddresses();
}

// Both the authorization address and the token exchange take the redirect address from here, since
// OAuth wants the same value in the two requests.
std::string GithubApiPlugin::get_redirect_uri() const {
    return helper::required_github_setting(*config(), "VESK_API_URL") + authorize_callback_url();
}

std::string GithubApiPlugin::initialize_authorization(const std::string& callback_url,
                                                      const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    // The settings are read before the state is created, so a throw while reading them leaves no
    // unused state behind.
    const std::string client_id = helper::required_github_setting(*config(), helper::kClientIdKey);
    const std::string redirect_uri = get_redirect_uri();
    // success_authorize_callback gets no request headers, so the client and user travel with the
    // state and come back through state_ids().
    const std::string state =
        integration_helper->create_state_hash(Json{{"client_id", client.id}, {"user_id", user_id}}, callback_url);
    std::string scope;
    // Scopes are joined by blanks here, "repo project read:user read:org", while GitHub's token
    // answer separates them by commas, which is what split_scopes expects.
    for (const auto& entry : auth_scopes()) scope += (scope.empty() ? "" : " ") + entry;
    return addresses().web_url + "/login/oauth/authorize?" +
           common::form_query({{"client_id", client_id}, {"redirect_uri", redirect_uri}, {"scope", scope}, {"state", state}});
}

Json GithubApiPlugin::initialize_custom_configuration(const Json&, const handler::ExposedDefaultHeaders&) {
    throw vesk_core::NotImplementedError("Custom configuration not supported by this plugin");
}

// Trades the callback's code for GitHub's token answer. An error status throws, but a refused code
// comes with status 200, so the caller must still look for the token in the returned JSON.
Json GithubApiPlugin::get_github_access_token(const std::string& code) const {
    // RFC 6749 section 2.3.1: the client secret travels in the body, never in the address.
    const std::string client_id = helper::required_github_setting(*config(), helper::kClientIdKey);
    const std::string client_secret = helper::required_github_setting(*config(), helper::kClientSecretKey);
    const std::string redirect_uri = get_redirect_uri();
    http_client::HttpRequest request;
    request.method = "POST";
    request.url = addresses().web_url + "/login/oauth/access_token";
    request.form({{"client_id", client_id}, {"client_secret", client_secret}, {"code", code}, {"redirect_uri", redirect_uri}});
    // Without this header GitHub answers the token exchange as form text, not JSON.
    request.header("Accept", "application/json");
    request.timeout = std::chrono::seconds(DEFAULT_TIMEOUT);
    request.connect_timeout = std::chrono::seconds(DEFAULT_TIMEOUT);
    return common::in_link_step({"token exchange", request.url, http::kWebUrl.key}, [&] {
        const auto response = http_client::send(request);
        if (!response.ok()) throw http::GithubApiError::from_response(response);
        return http::read_github_token_answer(response);
    });
}

// Asks GitHub with the newly issued token, not the plugin's default credential, so the login is
// that of the user who granted access. It becomes the record's user_identifier.
std::string GithubApiPlugin::get_github_user_identifier(const std::string& token) const {
    http_client::HttpRequest request;
    request.url = addresses().api_url + "/user";
    request.header("Accept", "application/vnd.github+json");
    request.header("Authorization", "Bearer " + token);
    request.header("X-GitHub-Api-Version", CURRENT_API_VERSION);
    request.timeout = std::chrono::seconds(DEFAULT_TIMEOUT);
    request.connect_timeout = std::chrono::seconds(DEFAULT_TIMEOUT);
    return common::in_link_step({"user lookup", request.url, http::kApiUrl.key}, [&] {
        const auto response = http_client::send(request);
        if (!response.ok()) throw http::GithubApiError::from_response(response);
        const Json user = http::read_github_answer(response);
        // For an answer that is no object, end() merely gives `login` a value; the test below
        // checks is_object() first and never dereferences it then. An absent, non-text or empty
        // login ends in the same 502.
        const auto login = user.is_object() ? user.find("login") : user.end();
        if (!user.is_object() || login == user.end() || !login->is_string() ||
            login->get_ref<const std::string&>().empty()) {
            throw vesk_core::VeskException("GitHub's user answer holds no login.", 502);
        }
        return login->get<std::string>();
    });
}

// Finishes a sign-in. Until a token is issued a failure just throws; from then on it must also
// revoke the token, as no record would hold it. Storing the record comes last, after the scope and
// the login are known.
void GithubApiPlugin::success_authorize_callback(const common::AuthorizeCallback& callback) {
    const auto ids = callback.state_ids();
    const auto code = callback.parameter("code");
    if (!code || code->empty()) throw vesk_core::ValueError("The OAuth2 callback carries no authorization code.");

    const Json grant = get_github_access_token(*code);
    const auto token = grant.is_object() ? grant.find("access_token") : grant.end();
    if (!grant.is_object() || token == grant.end() || !token->is_string() || token->get_ref<const std::string&>().empty()) {
        // GitHub answers a refused code with 200 and an error object; only a registered
        // code is named, as anything else may be any text.
        const auto code = grant.is_object() ? grant.find("error") : grant.end();
        const std::string error =
            !grant.is_object() ? "no object"
            : code != grant.end() && code->is_string()
                ? vesk_core::redaction::oauth_error_text(code->get_ref<const std::string&>(), vesk_core::redaction::OAuthEndpoint::kToken)
                : "no access_token";
        throw vesk_core::VeskException("GitHub issued no token (" + error + ").", 502);
    }
    // Copied out before the try block so that the handler can still name the token to revoke.
    const std::string access_token = token->get<std::string>();
    try {
        const auto scope = grant.find("scope");
        // Checked inside the try block because the token already exists: a missing scope revokes
        // it. An empty scope text passes and is stored as an empty list.
        if (scope == grant.end() || !scope->is_string()) throw vesk_core::VeskException("GitHub's token answer has no scope.", 502);
        vesk_core::store::ThirdPartyIntegrationAuth record;
        record.client_id = ids.client_id;
        record.user_id = ids.user_id;
        record.connector = name();
        // This is a second call to GitHub and may throw; nothing has been stored by then, so
        // revoking the token is the only cleanup.
        record.user_identifier = get_github_user_identifier(access_token);
        record.auth_string = access_token;
        record.auth_scopes = split_scopes(scope->get<std::string>());
        services().third_party_integration_service->create_integration(record);
    } catch (...) {
        // Catches everything, as a token must not be left over whatever the failure was. The bare
        // throw passes on the original exception, so the caller sees why the sign-in failed.
        revoke_unused_token(access_token);
        throw;
    }
}

// Runs while another exception is being handled, so a std::exception from the revocation is logged
// and swallowed; letting it out would replace the sign-in's own error.
void GithubApiPlugin::revoke_unused_token(const std::string& token) const {
    try {
        helper::revoke_github_token(*config(), token, addresses());
    } catch (const std::exception& error) {
        plugin_logger()->warn("Revoking the GitHub token of a failed {} sign-in failed: {}", name(),
                              vesk_core::log::log_text_of(error));
    }
}

// Revokes the token at GitHub first and deletes the record after. If the revocation fails, the
// record with its token stays and the removal can be tried again; the other order would lose the
// token needed for that.
void GithubApiPlugin::remove_integration(const std::string& user_identifier,
                                         const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    const auto integration = integration_helper->get_integration_by_name(user_identifier, client.id, user_id);
    try {
        helper::revoke_github_access_token(*config(), integration.auth_string, addresses());
    } catch (const http::GithubApiError& error) {
        // A 404 means that GitHub no longer knows the token, so there is nothing to revoke and the
        // record can go. Without this exception, a user who had withdrawn access on GitHub could
        // never remove the integration here.
        if (error.github_status() != constant::STATUS_CODE_NOT_FOUND) throw;
    }
    services().third_party_integration_service->delete_integration(client.id, user_id, name(),
                                                                    integration.user_identifier);
}

// Asks about the client, the user and this plugin's name only, so a record for any GitHub login
// counts.
bool GithubApiPlugin::user_has_integration(const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    return services().third_party_integration_service->has_integration(client.id, user_id, name());
}

void GithubApiPlugin::select_integration(const std::string& user_identifier,
                                         const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    integration_helper->select_integration(user_identifier, client.id, user_id);
}

Json GithubApiPlugin::get_integration(const std::string& user_identifier, const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    // Checked before the lookup, so a client without the right gets the same refusal whether or
    // not the integration exists.
    if (!client.can_get_integrations) {
        throw vesk_core::UnauthorizedException("Client is not authorized to get integrations");
    }
    auto record = integration_helper->get_integration_by_name(user_identifier, client.id, user_id);
    // Changes only this local record; the stored one keeps its token. It must come before
    // to_json().
    record.auth_string = kMask;  // the answer never shows a token
    return record.to_json();
}

VESK_REGISTER_PLUGIN(GithubApiPlugin)

}  // namespace vesk_server_plugins::github
