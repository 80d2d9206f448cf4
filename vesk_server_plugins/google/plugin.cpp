#include "vesk_server_plugins/google/plugin.hpp"

#include "vesk_server_plugins/common/single_refresh.hpp"
#include "vesk_server_plugins/google/auth/shared_renewal.hpp"

#include <cctype>
#include <exception>
#include <stdexcept>

#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/store/third_party_integration_auth.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/common/helper/integration.hpp"
#include "vesk_server_plugins/common/link_step.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google/oauth/token_endpoint.hpp"
#include "vesk_server_plugins/google/services/user_info.hpp"
#include "vesk_server_plugins/google/utils/json_members.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::google {
namespace {

using vesk_core::Json;

constexpr const char* kMask = "********";

std::shared_ptr<spdlog::logger> logger() { return vesk_core::log::get("google.plugin"); }

// The stored form of an expiry: UTC, no zone designator.
Json stored_expiry(const std::optional<std::int64_t>& expiry_us) {
    if (!expiry_us) return nullptr;
    return handler::model::DateTime::from_unix_micros(*expiry_us).to_string();
}

Json parse_token_json(const std::string& auth_string) {
    return utils::parse_json_object(auth_string, "The stored Google credential");
}

std::optional<std::string> non_empty_text(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
    return it->get<std::string>();
}

// Master keys get the default credential a host program sets; with none set they are
// refused, naming the plug-in, rather than failing inside.
common::helper::IntegrationOptions integration_options(const std::string& plugin_name) {
    return {.master_key = common::helper::MasterKeyRule::default_credential(
                503, "No default Google credential is set for master-key requests on " + plugin_name + "."),
            .state_token_length = GoogleApiPlugin::DEFAULT_TOKEN_LENGTH};
}

}  // namespace

const std::vector<std::string>& GoogleApiPlugin::default_scope() {
    static const std::vector<std::string> scope{"openid", "https://www.googleapis.com/auth/userinfo.email",
                                                "https://www.googleapis.com/auth/userinfo.profile"};
    return scope;
}

GoogleApiPlugin::GoogleApiPlugin(const vesk_core::plugin::PluginContext& context)
    : GoogleApiPlugin(context, default_scope(),
                      [](GoogleApiPlugin& plugin) { return plugin.make_routes_container_of_base(); }) {}

GoogleApiPlugin::GoogleApiPlugin(const vesk_core::plugin::PluginContext& context, std::vector<std::string> scope,
                                 const RoutesFactory& set_routes)
    : ThirdPartyIntegrationPlugin(context, integration_options(context.info.name)), scope_(std::move(scope)) {
    const auto endpoints = addresses();
    const auto read = [&](const char* key) -> Json {
        const auto value = config() ? config()->get_string(key) : std::nullopt;
        return value ? Json(*value) : Json();
    };
    client_config_ = Json{{"web",
                           {{"client_id", read(auth::kClientIdKey)},
                            {"client_secret", read(auth::kClientSecretKey)},
                            {"auth_uri", endpoints.auth_uri()},
                            {"token_uri", endpoints.token_uri()}}}};
    routes_ = set_routes(*this);
}

std::shared_ptr<GoogleApiRoutes> GoogleApiPlugin::make_routes_container_of_base() {
    return make_routes_container<GoogleApiRoutes>();
}

oauth::GoogleAddresses GoogleApiPlugin::addresses() const {
    return config() ? oauth::GoogleAddresses::from_config(*config()) : oauth::GoogleAddresses();
}

const std::string& GoogleApiPlugin::configured_client_value(const char* member) const {
    const Json& value = client_config_.at("web").at(member);
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
        throw vesk_core::VeskException(std::string(member == std::string("client_id") ? auth::kClientIdKey
                                                                                      : auth::kClientSecretKey) +
                                           " is not configured; the Google sign-in cannot run.",
                                       500);
    }
    return value.get_ref<const std::string&>();
}

std::string GoogleApiPlugin::initialize_authorization(const std::string& callback_url,
                                                      const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    const std::string redirect_uri = get_redirect_uri();
    const std::string& client_id = configured_client_value("client_id");
    const std::string state =
        integration_helper->create_state_hash(Json{{"client_id", client.id}, {"user_id", user_id}}, callback_url);
    oauth::AuthorizationRequest request;
    request.client_id = client_id;
    request.redirect_uri = redirect_uri;
    request.scopes = scope_;
    request.state = state;
    request.extra = {{"access_type", "offline"}, {"include_granted_scopes", "false"}, {"prompt", "consent"}};
    return oauth::authorization_url(client_config_["web"]["auth_uri"].get<std::string>(), request);
}

Json GoogleApiPlugin::initialize_custom_configuration(const Json&, const handler::ExposedDefaultHeaders&) {
    throw vesk_core::NotImplementedError("Custom configuration not supported by this plugin");
}

std::string GoogleApiPlugin::get_google_user_identifier(const std::string& token) const {
    using services::GoogleUserInfoService;
    const std::string api(GoogleUserInfoService::name), version(GoogleUserInfoService::version);
    const common::LinkStep step{"user lookup", addresses().api_base_url(api, version) + "userinfo",
                                oauth::GoogleAddresses::api_root_key(api, version)};
    return common::in_link_step(step, [&] {
        const auth::GoogleCredentials credentials(token, std::nullopt, std::nullopt, config());
        const auto userinfo = GoogleUserInfoService(credentials).get_user_info();
        const auto email = userinfo.is_object() ? userinfo.find("email") : userinfo.end();
        if (!userinfo.is_object() || email == userinfo.end() || !email->is_string()) {
            throw vesk_core::VeskException("Google's user information holds no e-mail address.", 502);
        }
        return email->get<std::string>();
    });
}

void GoogleApiPlugin::success_authorize_callback(const common::AuthorizeCallback& callback) {
    const auto ids = callback.state_ids();
    const auto code = callback.parameter("code");
    if (!code || code->empty()) throw vesk_core::ValueError("The OAuth2 callback carries no authorization code.");

    const std::string redirect_uri = get_redirect_uri();
    const oauth::ClientSecrets secrets{configured_client_value("client_id"), configured_client_value("client_secret")};
    const std::string& token_uri = client_config_["web"]["token_uri"].get_ref<const std::string&>();
    const auto grant = common::in_link_step({"token exchange", token_uri, oauth::kTokenUriKey}, [&] {
        return oauth::exchange_authorization_code(token_uri, secrets, *code, redirect_uri);
    });
    try {
        Json token_json = Json::object();
        token_json["access_token"] = grant.access_token;
        token_json["refresh_token"] = grant.refresh_token ? Json(*grant.refresh_token) : Json();
        token_json["expiry"] = stored_expiry(grant.expiry_us);

        vesk_core::store::ThirdPartyIntegrationAuth record;
        record.client_id = ids.client_id;
        record.user_id = ids.user_id;
        record.connector = name();
        record.user_identifier = get_google_user_identifier(grant.access_token);
        record.auth_string = vesk_server_plugins::utils::dumps(token_json);
        record.auth_scopes = scope_;
        services().third_party_integration_service->create_integration(record);
    } catch (...) {
        revoke_unused_grant(grant.access_token, grant.refresh_token);
        throw;
    }
}

long GoogleApiPlugin::revoke_google_token(const std::string& token) const {
    return oauth::revoke_token(addresses().revoke_uri(), token);
}

void GoogleApiPlugin::revoke_unused_grant(const std::string& access_token,
                                          const std::optional<std::string>& refresh_token) const {
    const std::string& token = refresh_token && !refresh_token->empty() ? *refresh_token : access_token;
    try {
        const long status = revoke_google_token(token);
        if (status < 200 || status >= 300) {
            logger()->warn("Revoking the Google tokens of a failed {} sign-in: Google answered {}.", name(), status);
        }
    } catch (const std::exception& error) {
        logger()->warn("Revoking the Google tokens of a failed {} sign-in failed: {}", name(), vesk_core::log::log_text_of(error));
    }
}

void GoogleApiPlugin::remove_integration(const std::string& user_identifier,
                                         const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    try {
        const auto integration = integration_helper->get_integration_by_name(user_identifier, client.id, user_id);
        const Json tokens = parse_token_json(integration.auth_string);
        if (!tokens.contains("access_token")) {
            throw std::invalid_argument("The stored Google credential has no member 'access_token'");
        }
        const auto refresh_token = non_empty_text(tokens, "refresh_token");
        if (!refresh_token || !routes_) return remove_revoked(integration, tokens);
        // Under the account's renewal lock: a renewal in flight finishes first, and the
        // token it kept for the requests after goes with the grant.
        routes_->single_refresh()->exclusive_for(auth::SharedTokenRenewal::lock_name(*refresh_token),
                                                 "the Google account", [&] {
                                                     remove_revoked(integration, tokens);
                                                     auth::SharedTokenRenewal(nullptr, cache(), config())
                                                         .forget(*refresh_token);
                                                 });
    } catch (const vesk_core::NotFoundException&) {
        std::throw_with_nested(common::IntegrationDoesNotExistException(name(), user_identifier));
    }
}

void GoogleApiPlugin::remove_revoked(const vesk_core::store::ThirdPartyIntegrationAuth& integration,
                                     const Json& tokens) {
    // The refresh token carries the grant: revoking it ends every token of it, even
    // when the access token has long expired.
    auto token = non_empty_text(tokens, "refresh_token");
    if (!token) token = non_empty_text(tokens, "access_token");
    if (token) {
        long status = 0;
        try {
            status = revoke_google_token(*token);
        } catch (const vesk_core::http_client::HttpClientError& error) {
            // No answer: the grant may still be alive, so the record stays for a retry.
            logger()->warn("Revoking the Google token of {} integration {} got no answer ({}); the "
                           "integration is kept.",
                           name(), integration.id, vesk_core::log::log_text_of(error));
            throw;
        }
        if (status < 200 || status >= 300) {
            logger()->warn("Revoking the Google token of {} integration {} failed: Google answered {}; the "
                              "integration is removed.",
                              name(), integration.id, status);
        }
    } else {
        logger()->warn("The {} integration {} holds no token to revoke; it is removed.", name(), integration.id);
    }
    services().third_party_integration_service->delete_integration(integration.client_id, integration.user_id, name(),
                                                                    integration.user_identifier);
}

void GoogleApiPlugin::select_integration(const std::string& user_identifier,
                                         const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    integration_helper->select_integration(user_identifier, client.id, user_id);
}

bool GoogleApiPlugin::user_has_integration(const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    return services().third_party_integration_service->has_integration(client.id, user_id, name());
}

Json GoogleApiPlugin::get_integration(const std::string& user_identifier, const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    if (!client.can_get_integrations) {
        throw vesk_core::UnauthorizedException("Client is not authorized to get integrations");
    }
    auto record = integration_helper->get_integration_by_name(user_identifier, client.id, user_id);
    // The answer never shows a token; a credential that cannot be read is masked whole.
    try {
        Json tokens = parse_token_json(record.auth_string);
        for (const char* member : {"access_token", "refresh_token"}) {
            if (tokens.contains(member)) tokens[member] = kMask;
        }
        record.auth_string = vesk_server_plugins::utils::dumps(tokens);
    } catch (const std::invalid_argument&) {
        record.auth_string = kMask;
    }
    return record.to_json();
}

VESK_REGISTER_PLUGIN(GoogleApiPlugin)

}  // namespace vesk_server_plugins::google
