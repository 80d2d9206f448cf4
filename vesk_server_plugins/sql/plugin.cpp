#include "vesk_server_plugins/sql/plugin.hpp"

#include <exception>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/redaction/outside_text.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/common/helper/custom_configuration.hpp"
#include "vesk_server_plugins/common/helper/integration.hpp"
#include "vesk_server_plugins/sql/database/errors.hpp"
#include "vesk_server_plugins/sql/service/url.hpp"

namespace vesk_server_plugins::sql {
namespace {

using service::SqlUrlService;

database::SqlSettings settings_of(const vesk_core::plugin::PluginContext& context) {
    return context.services.config ? database::SqlSettings::from_config(*context.services.config)
                                   : database::SqlSettings{};
}

}  // namespace

SqlApiPlugin::SqlApiPlugin(const vesk_core::plugin::PluginContext& context)
    : ThirdPartyIntegrationPlugin(
          context, {.master_key = common::helper::MasterKeyRule::refusal(401, SqlApiRouter::master_key_message())}),
      settings_(settings_of(context)),
      pools_(std::make_shared<database::ConnectionPools>(settings_)) {
    routes_ = std::make_unique<SqlApiRouter>(router(), master_key_policy(), services().client_aware_service,
                                             services().third_party_integration_service,
                                             services().verify_token_service, pools_);
}

SqlApiPlugin::~SqlApiPlugin() = default;

std::string SqlApiPlugin::initialize_authorization(const std::string&, const ExposedDefaultHeaders&) {
    throw vesk_core::NotImplementedError(common::helper::OAUTH2_AUTHORIZATION_REFUSAL);
}

void SqlApiPlugin::success_authorize_callback(const common::AuthorizeCallback&) {
    throw vesk_core::NotImplementedError(common::helper::OAUTH2_CALLBACK_REFUSAL);
}

Json SqlApiPlugin::initialize_custom_configuration(const Json& configuration, const ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    const SqlConfig config = parse_sql_config(configuration);
    check_if_configuration_exists(client.id, user_id, config);
    validate_configuration(config);
    const std::string identifier = SqlUrlService::build_configuration_hash(config);
    return common::helper::store_custom_configuration(
        *services().third_party_integration_service,
        {client.id, user_id, name(), identifier, [&config] { return SqlUrlService::build_url_from_config(config); }},
        "SQL");
}

void SqlApiPlugin::check_if_configuration_exists(const std::string& client_id, const std::string& user_id,
                                                 const SqlConfig& configuration) const {
    const std::string identifier = SqlUrlService::build_configuration_hash(configuration);
    bool held = false;
    try {
        held = services().third_party_integration_service->get_integration(client_id, user_id, name(), identifier)
                   .has_value();
    } catch (const vesk_core::NotFoundException&) {
        held = false;  // the store's way of saying "not there"
    }
    if (held) throw common::IntegrationExistsException(name(), identifier);
}

void SqlApiPlugin::validate_configuration(const SqlConfig& configuration) const {
    try {
        const std::string url = SqlUrlService::build_url_from_config(configuration);
        const auto target = database::parse_connection_target(url);
        database::open_connection(target, settings_);  // closed again at once
    } catch (const database::OperationalError& error) {
        std::throw_with_nested(vesk_core::ValueError(
            std::string("Database connection failed. This could be due to invalid credentials, incorrect database "
                        "name, network issues, or server not whitelisting this IP address. Error: ") +
            vesk_core::redaction::relayed_outside_text(error.what())));
    } catch (const database::InterfaceError& error) {
        std::throw_with_nested(vesk_core::ValueError(
            std::string("Database interface error. This indicates a server-side configuration issue or unsupported "
                        "database type. Please contact administrators to verify if your database type is "
                        "supported. Error: ") +
            vesk_core::redaction::relayed_outside_text(error.what())));
    } catch (const vesk_core::ServerBusy&) {
        throw;  // the server's own passing state (no descriptor left), not the caller's configuration
    } catch (const std::exception& error) {
        std::throw_with_nested(
            vesk_core::ValueError(std::string("Invalid database configuration: ") +
                                  vesk_core::redaction::relayed_outside_text(error.what())));
    }
}

void SqlApiPlugin::remove_integration(const std::string& user_identifier, const ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    auto& store = *services().third_party_integration_service;
    std::optional<vesk_core::store::ThirdPartyIntegrationAuth> record;
    try {
        record = store.get_integration(client.id, user_id, name(), user_identifier);
    } catch (const vesk_core::NotFoundException&) {
    }
    try {
        store.delete_integration(client.id, user_id, name(), user_identifier);
    } catch (const vesk_core::NotFoundException&) {
        std::throw_with_nested(common::IntegrationDoesNotExistException(name(), user_identifier));
    }
    // Connections opened with the removed credential are not kept.
    if (record) pools_->close(SqlUrlService::build_safe_url(record->auth_string));
}

bool SqlApiPlugin::user_has_integration(const ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    return services().third_party_integration_service->has_integration(client.id, user_id, name());
}

void SqlApiPlugin::select_integration(const std::string& user_identifier, const ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    integration_helper->select_integration(user_identifier, client.id, user_id);
}

Json SqlApiPlugin::get_integration(const std::string& user_identifier, const ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    if (!client.can_get_integrations) {
        throw vesk_core::UnauthorizedException("Client is not authorized to get integrations");
    }
    auto record = integration_helper->get_integration_by_name(user_identifier, client.id, user_id);
    record.auth_string = SqlUrlService::mask_secrets(record.auth_string);
    return record.to_json();
}

VESK_REGISTER_PLUGIN(SqlApiPlugin)

}  // namespace vesk_server_plugins::sql
