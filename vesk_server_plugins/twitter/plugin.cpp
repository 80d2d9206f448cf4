#include "vesk_server_plugins/twitter/plugin.hpp"

#include <exception>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/crypto/hash.hpp"
#include "vesk_core/crypto/random.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/store/third_party_integration_auth.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/common/form_query.hpp"
#include "vesk_server_plugins/common/helper/integration.hpp"
#include "vesk_server_plugins/common/helper/uuid_text.hpp"
#include "vesk_server_plugins/common/link_step.hpp"
#include "vesk_server_plugins/common/refresh_lock.hpp"
#include "vesk_server_plugins/common/single_refresh.hpp"
#include "vesk_server_plugins/common/token_refusal.hpp"
#include "vesk_server_plugins/twitter/auth/auth.hpp"
#include "vesk_server_plugins/twitter/auth/token_form.hpp"
#include "vesk_server_plugins/twitter/oauth_requests.hpp"
#include "vesk_server_plugins/twitter/settings.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::twitter {
namespace {

using vesk_core::Json;

std::shared_ptr<spdlog::logger> plugin_logger() { return vesk_core::log::get("vesk_server_plugins.twitter.plugin"); }

const std::string& required_text(const Json& object, const char* name, const char* what) {
    const auto found = object.is_object() ? object.find(name) : object.end();
    if (!object.is_object() || found == object.end() || !found->is_string() ||
        found->get_ref<const std::string&>().empty()) {
        throw vesk_core::ValueError(std::string(what) + " has no '" + name + "'");
    }
    return found->get_ref<const std::string&>();
}

std::string state_code_of(const std::string& state) {
    const auto text = common::helper::base64url_decode_padded(state);
    const Json payload = text ? Json::parse(*text, nullptr, false) : Json();
    return required_text(payload, "state_code", "The OAuth2 state");
}

}  // namespace

const std::vector<std::string>& TwitterApiPlugin::auth_scopes() {
    static const std::vector<std::string> scopes{"tweet.read", "users.email", "users.read", "follows.read",
                                                 "space.read", "list.read",   "offline.access"};
    return scopes;
}

// X has no server-wide credential: a master key is refused as a key of no client.
TwitterApiPlugin::TwitterApiPlugin(const vesk_core::plugin::PluginContext& context)
    : ThirdPartyIntegrationPlugin(context, {.master_key = common::helper::MasterKeyRule::not_a_client()}),
      single_refresh_(std::make_shared<common::SingleRefresh>(std::make_shared<common::IntegrationRefreshLocks>(),
                                                              cache(), services().third_party_integration_service)) {
    set_routes();
}

TwitterApiPlugin::~TwitterApiPlugin() = default;

void TwitterApiPlugin::set_routes() {
    routes_ = TwitterApiRoutes::create(
        *router(), master_key_policy(), services().client_aware_service, services().verify_token_service, config(),
        services().third_party_integration_service, single_refresh_);
}

std::string TwitterApiPlugin::create_code_challenge(const std::string& verifier) {
    return vesk_core::crypto::base64url_encode(vesk_core::crypto::sha256(verifier));
}

std::string TwitterApiPlugin::verifier_key(const std::string& state_code) const {
    return vesk_core::cache::CacheService::build_key(name() + "-pkce-verifier", state_code);
}

std::string TwitterApiPlugin::initialize_authorization(const std::string& callback_url,
                                                       const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    const std::string redirect_uri = get_redirect_uri();
    const std::string verifier =
        vesk_core::crypto::base64url_encode(vesk_core::crypto::random_bytes(DEFAULT_CODE_VERIFIER_LENGTH));
    const std::string challenge = create_code_challenge(verifier);
    const std::string state =
        integration_helper->create_state_hash(Json{{"client_id", client.id}, {"user_id", user_id}}, callback_url);
    cache()->set(verifier_key(state_code_of(state)), verifier, std::chrono::seconds(integration_helper->state_ttl()));

    std::string scope;
    for (const auto& name : auth_scopes()) scope += (scope.empty() ? "" : " ") + name;
    return common::read(config().get(), settings::kAuthUrl) + "?" +
           common::form_query({{"response_type", "code"},
                               {"client_id", common::read(config().get(), settings::kClientId)},
                               {"redirect_uri", redirect_uri},
                               {"scope", scope},
                               {"state", state},
                               {"code_challenge", challenge},
                               {"code_challenge_method", "S256"}});
}

Json TwitterApiPlugin::initialize_custom_configuration(const Json&, const handler::ExposedDefaultHeaders&) {
    throw vesk_core::NotImplementedError("Custom configuration not supported by this plugin");
}

std::string TwitterApiPlugin::get_twitter_user_identifier(const std::string& access_token) const {
    const std::string api_url = settings::api_url(config().get());
    return common::in_link_step({"user lookup", api_url + "users/me", settings::kApiUrl.key}, [&] {
        const auth::TwitterClient client(access_token, api_url);
        Json me;
        try {
            me = client.get_client().get("users/me", Json{{"user_fields", Json::array({"id", "name", "username"})}});
        } catch (const auth::XApiError& error) {
            // X's problem text may quote the request; the log names the status alone.
            throw common::ProviderRefusal(
                std::string("Failed to read the X account: ") + error.what(),
                error.status() == 0 ? std::string("Failed to read the X account: ") + error.what()
                                    : "Failed to read the X account: X answered " + std::to_string(error.status()));
        }
        const auto data = me.find("data");
        return required_text(data != me.end() ? *data : Json(), "username", "X's users/me answer");
    });
}

void TwitterApiPlugin::revoke_unused_tokens(const Json& token) const {
    for (const char* hint : {"access_token", "refresh_token"}) {
        const auto found = token.find(hint);
        if (found == token.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) continue;
        try {
            const long status = oauth::revoke_token(*config(), found->get<std::string>(), hint);
            if (status != 200) plugin_logger()->warn("X answered {} to the revocation of an unused {}.", status, hint);
        } catch (const std::exception& error) {
            plugin_logger()->warn("The unused X {} could not be revoked: {}", hint, vesk_core::log::log_text_of(error));
        }
    }
}

void TwitterApiPlugin::success_authorize_callback(const common::AuthorizeCallback& callback) {
    const Json& state = callback.state;
    const Json client_id = state.is_object() ? state.value("client_id", Json()) : Json();
    const Json user_id = state.is_object() ? state.value("user_id", Json()) : Json();
    const std::string state_code = required_text(state, "state_code", "The OAuth2 state");
    // Taken first, so that no later failure leaves it usable.
    const auto verifier = cache()->take(verifier_key(state_code));
    if (!verifier) throw vesk_core::ValueError("No PKCE code verifier is held for this OAuth2 state.");
    if (!common::helper::is_uuid_text(client_id) || !common::helper::is_uuid_text(user_id)) {
        throw vesk_core::ValueError("The OAuth2 state does not name a client and a user.");
    }
    const auto code = callback.parameter("code");
    if (!code || code->empty()) throw vesk_core::ValueError("The OAuth2 callback carries no authorization code.");

    const std::string redirect_uri = get_redirect_uri();
    const common::LinkStep exchange{"token exchange", common::read(config().get(), settings::kTokenUrl),
                                    settings::kTokenUrl.key};
    Json answer = common::in_link_step(exchange, [&] {
        return oauth::token_request(*config(), {{"code", *code},
                                                {"grant_type", "authorization_code"},
                                                {"code_verifier", *verifier},
                                                {"redirect_uri", redirect_uri}});
    });
    try {
        required_text(answer, "access_token", "X's token answer");
        required_text(answer, "scope", "X's token answer");
        const auto scopes = auth::scopes_of(answer);
        const Json form = auth::stored_form(answer, auth::now_unix_micros());

        vesk_core::store::ThirdPartyIntegrationAuth record;
        record.client_id = client_id.get<std::string>();
        record.user_id = user_id.get<std::string>();
        record.connector = name();
        record.user_identifier = get_twitter_user_identifier(form["access_token"].get<std::string>());
        record.auth_string = vesk_server_plugins::utils::dumps(form);
        record.auth_scopes = scopes;
        services().third_party_integration_service->create_integration(record);
    } catch (...) {
        revoke_unused_tokens(answer);
        throw;
    }
}

void TwitterApiPlugin::remove_integration(const std::string& user_identifier,
                                          const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    const auto record =
        services().third_party_integration_service->get_integration(client.id, user_id, name(), user_identifier);
    if (!record) throw common::IntegrationDoesNotExistException(name(), user_identifier);
    // Under the refresh locks: a renewal in flight finishes first and its tokens are the
    // ones revoked; none can store a token back once the record is gone.
    // The bindings named in the capture: clang before 16 cannot capture them by default.
    single_refresh_->exclusive(*record, [&, &client = client, &user_id = user_id](const vesk_core::store::ThirdPartyIntegrationAuth& current) {
        const Json form = auth::parse_stored_form(current.auth_string);
        std::vector<std::pair<std::string, std::string>> tokens;
        for (const char* hint : {"access_token", "refresh_token"}) {
            const auto found = form.find(hint);
            if (found == form.end() || !found->is_string()) {
                throw vesk_core::VeskException(std::string("The stored X credential has no '") + hint + "'", 500);
            }
            tokens.emplace_back(found->get<std::string>(), hint);
        }
        for (const auto& [token, hint] : tokens) {
            const long status = oauth::revoke_token(*config(), token, hint);
            if (status != 200) {
                plugin_logger()->warn("X answered {} to the revocation of the {} of integration {}; removing it.",
                                      status, hint, current.id);
            }
        }
        try {
            services().third_party_integration_service->delete_integration(client.id, user_id, name(),
                                                                            current.user_identifier);
        } catch (const vesk_core::NotFoundException&) {
            std::throw_with_nested(common::IntegrationDoesNotExistException(name(), user_identifier));
        }
    });
}

bool TwitterApiPlugin::user_has_integration(const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    return services().third_party_integration_service->has_integration(client.id, user_id, name());
}

void TwitterApiPlugin::select_integration(const std::string& user_identifier,
                                          const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    integration_helper->select_integration(user_identifier, client.id, user_id);
}

Json TwitterApiPlugin::get_integration(const std::string& user_identifier, const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    if (!client.can_get_integrations) {
        throw vesk_core::UnauthorizedException("Client is not authorized to get integrations");
    }
    Json answer = integration_helper->get_integration_by_name(user_identifier, client.id, user_id).to_json();
    answer.erase("auth_string");  // the account's X tokens never leave the server
    return answer;
}

VESK_REGISTER_PLUGIN(TwitterApiPlugin)

}  // namespace vesk_server_plugins::twitter
