#pragma once
// An OAuth2 integration plug-in as a connector writes one on the plug-in base: the
// authorization address with the state, the code exchange and account lookup at the
// provider, integrations kept in the host's store, revocation on removal, and a custom
// configuration (a named API key) as the second way of linking.
#include <memory>
#include <string>

#include "vesk_core/authentication/client_aware_service.hpp"
#include "vesk_core/authentication/verify_token_service.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/common/helper/header.hpp"
#include "vesk_server_plugins/common/helper/integration.hpp"
#include "vesk_server_plugins/common/plugin.hpp"

namespace vesk_test::oauth2_fixture {

namespace common = vesk_server_plugins::common;
using vesk_core::Json;
namespace http_client = vesk_core::http_client;

class FixtureOAuth2Plugin : public common::ThirdPartyIntegrationPlugin {
public:
    static constexpr const char* kName = "fixture_oauth";
    static constexpr const char* kVersion = "1.0.0";
    static constexpr const char* kDescription = "OAuth2 fixture connector.";

    explicit FixtureOAuth2Plugin(const vesk_core::plugin::PluginContext& context)
        : ThirdPartyIntegrationPlugin(context),
          header_helper_(services().client_aware_service, services().verify_token_service) {
        integration_helper = std::make_shared<common::helper::IntegrationHelper>(
            name(), cache(), store_ptr(), services().verify_token_service, services().client_aware_service);
    }

    std::string initialize_authorization(const std::string& callback_url,
                                         const common::ExposedDefaultHeaders& headers) override {
        const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
        const std::string state =
            integration_helper->create_state_hash(Json{{"client_id", client.id}, {"user_id", user_id}}, callback_url);
        return http_client::with_query(provider() + "/authorize", {{"response_type", "code"},
                                                                   {"client_id", "fixture-client"},
                                                                   {"redirect_uri", redirect_uri()},
                                                                   {"scope", "read"},
                                                                   {"state", state}});
    }

    Json initialize_custom_configuration(const Json& configuration, const common::ExposedDefaultHeaders& headers) override {
        const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
        if (!configuration.contains("name") || !configuration["name"].is_string() || !configuration.contains("api_key")) {
            throw vesk_core::ValueError("configuration needs a name and an api_key");
        }
        const std::string account = configuration["name"].get<std::string>();
        if (store().get_integration(client.id, user_id, name(), account)) {
            throw common::IntegrationExistsException(name(), account);
        }
        store().create_integration(record(client.id, user_id, account, configuration["api_key"].dump()));
        return Json{{"user_identifier", account}};
    }

    void success_authorize_callback(const common::AuthorizeCallback& callback) override {
        last_callback = callback;
        http_client::HttpRequest exchange;
        exchange.method = "POST";
        exchange.url = provider() + "/token";
        exchange.basic_auth = std::pair<std::string, std::string>{"fixture-client", "fixture-secret"};
        exchange.form({{"grant_type", "authorization_code"},
                       {"code", callback.parameter("code").value_or("")},
                       {"redirect_uri", redirect_uri()}});
        const auto tokens = http_client::send(exchange);
        if (!tokens.ok()) throw std::runtime_error("token exchange refused: " + tokens.body);
        const Json token_json = tokens.json();

        http_client::HttpRequest userinfo;
        userinfo.url = provider() + "/userinfo";
        userinfo.header("Authorization", "Bearer " + token_json.at("access_token").get<std::string>());
        const auto account = http_client::send(userinfo);
        if (!account.ok()) throw std::runtime_error("account lookup refused");
        store().create_integration(record(callback.state.at("client_id").get<std::string>(),
                                          callback.state.at("user_id").get<std::string>(),
                                          account.json().at("login").get<std::string>(), token_json.dump()));
    }

    void remove_integration(const std::string& user_identifier, const common::ExposedDefaultHeaders& headers) override {
        const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
        const auto stored = integration_helper->get_integration_by_name(user_identifier, client.id, user_id);
        const Json credential = Json::parse(stored.auth_string, nullptr, false);
        if (credential.is_object() && credential.contains("access_token")) {
            http_client::HttpRequest revoke;
            revoke.method = "POST";
            revoke.url = provider() + "/revoke";
            revoke.form({{"token", credential["access_token"].get<std::string>()}});
            http_client::send(revoke);
        }
        store().delete_integration(client.id, user_id, name(), user_identifier);
    }

    bool user_has_integration(const common::ExposedDefaultHeaders& headers) override {
        const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
        return store().has_integration(client.id, user_id, name());
    }

    void select_integration(const std::string& user_identifier, const common::ExposedDefaultHeaders& headers) override {
        const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
        integration_helper->get_integration_by_name(user_identifier, client.id, user_id);
        store().set_selected_integration(client.id, user_id, name(), user_identifier);
    }

    Json get_integration(const std::string& user_identifier, const common::ExposedDefaultHeaders& headers) override {
        const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
        if (!client.can_get_integrations) {
            throw vesk_core::UnauthorizedException("Client is not authorized to get integrations");
        }
        return integration_helper->get_integration_by_name(user_identifier, client.id, user_id).to_json();
    }

    std::optional<common::AuthorizeCallback> last_callback;

private:
    std::string provider() const { return config()->get_string("FIXTURE_OAUTH_BASE_URL", "https://provider.invalid"); }
    std::string redirect_uri() const { return config()->get_string("VESK_API_URL", "") + authorize_callback_url(); }
    vesk_core::store::ThirdPartyIntegrationService& store() const { return *services().third_party_integration_service; }
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> store_ptr() const {
        return services().third_party_integration_service;
    }
    vesk_core::store::ThirdPartyIntegrationAuth record(const std::string& client_id, const std::string& user_id,
                                                       const std::string& account, const std::string& credential) const {
        vesk_core::store::ThirdPartyIntegrationAuth auth;
        auth.client_id = client_id;
        auth.user_id = user_id;
        auth.connector = name();
        auth.user_identifier = account;
        auth.auth_string = credential;
        auth.auth_scopes = {"read"};
        return auth;
    }

    common::helper::HeaderHelper header_helper_;
};

inline vesk_core::plugin::PluginClass fixture_class() {
    return vesk_core::plugin::PluginClass{
        {FixtureOAuth2Plugin::kName, FixtureOAuth2Plugin::kVersion, FixtureOAuth2Plugin::kDescription},
        std::type_index(typeid(FixtureOAuth2Plugin::bound_handler)),
        [](const vesk_core::plugin::PluginContext& context) -> std::unique_ptr<vesk_core::plugin::Plugin> {
            return std::make_unique<FixtureOAuth2Plugin>(context);
        }};
}

}  // namespace vesk_test::oauth2_fixture
