#include "vesk_server_plugins/code_interpreter/plugin.hpp"

#include <exception>

#include "vesk_core/exception.hpp"
#include "vesk_core/store/third_party_integration_auth.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/code_interpreter/settings.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/common/helper/custom_configuration.hpp"
#include "vesk_server_plugins/common/helper/integration.hpp"

namespace vesk_server_plugins::code_interpreter {
namespace {

using vesk_core::Json;

// A member that must be present and a non-empty text.
const std::string& required_text(const Json& configuration, const char* key, const char* missing,
                                 const char* not_text) {
    const auto found = configuration.is_object() ? configuration.find(key) : configuration.end();
    if (!configuration.is_object() || found == configuration.end()) throw vesk_core::ValueError(missing);
    if (!found->is_string() || found->get_ref<const std::string&>().empty()) throw vesk_core::ValueError(not_text);
    return found->get_ref<const std::string&>();
}

}  // namespace

CodeInterpreterPlugin::CodeInterpreterPlugin(const vesk_core::plugin::PluginContext& context)
    : ThirdPartyIntegrationPlugin(context, {.master_key = common::helper::MasterKeyRule::default_credential()}) {
    // Master keys run with the server's key, never refused here: without one the sandbox
    // service refuses the run, and that is the run's error.
    with_authentication_scheme(std::make_shared<auth::BearerTokenAuthentication>(
        common::read(config().get(), common::Setting{CODE_INTERPRETER_MASTER_KEY_ENV})));
    routes_ = std::make_unique<CodeInterpreterApiRoutes>(
        router(), config(), master_key_policy(), services().client_aware_service,
        services().verify_token_service, services().third_party_integration_service);
}

CodeInterpreterPlugin::~CodeInterpreterPlugin() = default;

std::string CodeInterpreterPlugin::initialize_authorization(const std::string&, const handler::ExposedDefaultHeaders&) {
    throw vesk_core::NotImplementedError(common::helper::OAUTH2_AUTHORIZATION_REFUSAL);
}

void CodeInterpreterPlugin::success_authorize_callback(const common::AuthorizeCallback&) {
    throw vesk_core::NotImplementedError(common::helper::OAUTH2_CALLBACK_REFUSAL);
}

Json CodeInterpreterPlugin::initialize_custom_configuration(const Json& configuration,
                                                            const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    const std::string& user_identifier = required_text(configuration, "user_identifier", "Missing user_identifier",
                                                       "User identifier must be a non-empty string");
    const std::string& api_key =
        required_text(configuration, "api_key", "Missing api_key", "API key must be a non-empty string");
    return common::helper::store_custom_configuration(
        *services().third_party_integration_service,
        {client.id, user_id, name(), user_identifier, [&api_key] { return api_key; }}, "Code Interpreter");
}

void CodeInterpreterPlugin::remove_integration(const std::string& user_identifier,
                                               const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    try {
        services().third_party_integration_service->delete_integration(client.id, user_id, name(), user_identifier);
    } catch (const vesk_core::NotFoundException&) {
        std::throw_with_nested(common::IntegrationDoesNotExistException(name(), user_identifier));
    }
}

bool CodeInterpreterPlugin::user_has_integration(const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    return services().third_party_integration_service->has_integration(client.id, user_id, name());
}

void CodeInterpreterPlugin::select_integration(const std::string& user_identifier,
                                               const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    integration_helper->select_integration(user_identifier, client.id, user_id);
}

Json CodeInterpreterPlugin::get_integration(const std::string& user_identifier,
                                            const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    if (!client.can_get_integrations) {
        throw vesk_core::UnauthorizedException("Client is not authorized to get integrations");
    }
    Json record = integration_helper->get_integration_by_name(user_identifier, client.id, user_id).to_json();
    record.erase("auth_string");
    return record;
}

VESK_REGISTER_PLUGIN(CodeInterpreterPlugin)

}  // namespace vesk_server_plugins::code_interpreter
