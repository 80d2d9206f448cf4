#include "vesk_server_plugins/ketari/plugin.hpp"

#include <cctype>
#include <exception>
#include <stdexcept>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/redaction/outside_text.hpp"
#include "vesk_core/store/third_party_integration_auth.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/common/form_query.hpp"
#include "vesk_server_plugins/common/helper/integration.hpp"
#include "vesk_server_plugins/common/link_step.hpp"
#include "vesk_server_plugins/common/refresh_lock.hpp"
#include "vesk_server_plugins/common/single_refresh.hpp"
#include "vesk_server_plugins/common/token_refusal.hpp"
#include "vesk_server_plugins/ketari/auth/auth.hpp"
#include "vesk_server_plugins/ketari/services/base.hpp"
#include "vesk_server_plugins/ketari/settings.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::ketari {
namespace {

using vesk_core::Json;

// The sign-in's answers (tokens, the identity) name the fault only, none of their members.
Json answer_json(const vesk_core::http_client::HttpResponse& response, const char* what) {
    try {
        return vesk_core::helpers::read_json_text(response.body);
    } catch (const vesk_core::helpers::UnreadableJson& error) {
        throw vesk_core::OutsideAnswerError(std::string("The ketari ") + what + " answer could not be read: " +
                                            error.fault_text());
    }
}

std::string text_member(const Json& object, const char* name, const char* what) {
    const auto found = object.is_object() ? object.find(name) : object.end();
    if (!object.is_object() || found == object.end() || !found->is_string() ||
        found->get_ref<const std::string&>().empty()) {
        throw vesk_core::ValueError(std::string("The ketari ") + what + " answer has no '" + name + "'");
    }
    return found->get<std::string>();
}

std::string lenient_member(const Json& form, const char* name) {
    const auto found = form.find(name);
    return found != form.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// Master keys get the default credential a host program sets; with none set they are
// refused, naming the plug-in.
KetariPlugin::KetariPlugin(const vesk_core::plugin::PluginContext& context)
    : ThirdPartyIntegrationPlugin(
          context, {.master_key = common::helper::MasterKeyRule::default_credential(
                        503, std::string("No default Ketari credential is set for master-key requests on ") +
                                 KetariApiRoutes::INTEGRATION_NAME + ".")}),
      single_refresh_(std::make_shared<common::SingleRefresh>(std::make_shared<common::IntegrationRefreshLocks>(),
                                                              cache(), services().third_party_integration_service)) {
    set_routes();
}

KetariPlugin::~KetariPlugin() = default;

void KetariPlugin::set_routes() {
    routes_ = KetariApiRoutes::create(
        *router(), master_key_policy(), services().client_aware_service,
        services().verify_token_service, services().third_party_integration_service, config(), single_refresh_);
}

std::string KetariPlugin::authorization_url() const {
    return settings::required_address(config().get(), settings::kAuthorizationUrl);
}
std::string KetariPlugin::base_url() const { return settings::required_address(config().get(), settings::kBaseUrl); }
std::string KetariPlugin::api_version() const { return common::read(config().get(), settings::kApiVersion); }

std::string KetariPlugin::initialize_authorization(const std::string& callback_url,
                                                   const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    // Settings first: a link that cannot start leaves no state behind.
    const std::string page = authorization_url();
    const std::string redirect_uri = get_redirect_uri();
    const std::string state =
        integration_helper->create_state_hash(Json{{"client_id", client.id}, {"user_id", user_id}}, callback_url);
    return page + "?" +
           common::form_query({{"response_type", "code"},
                       {"client_id", common::read(config().get(), settings::kClientId)},
                       {"redirect_uri", redirect_uri},
                       {"scope", "all"},
                       {"state", state}});
}

Json KetariPlugin::initialize_custom_configuration(const Json&, const handler::ExposedDefaultHeaders&) {
    throw vesk_core::NotImplementedError("Custom configuration not supported by this plugin");
}

Json KetariPlugin::get_token(const std::string& code, const std::string& tenant) const {
    vesk_core::http_client::HttpRequest request;
    request.method = "POST";
    request.url = base_url() + "/oauth/token";
    request.basic_auth = std::make_pair(common::read(config().get(), settings::kClientId),
                                        common::read(config().get(), settings::kClientSecret));
    request.header("Tenant", tenant);
    const std::vector<std::pair<std::string, std::string>> fields{
        {"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", get_redirect_uri()}};
    request.form(fields);
    const auto secrets = common::token_request_secrets(fields, request.basic_auth);
    const common::LinkStep step{"token exchange", request.url, settings::kBaseUrl.key};
    return common::in_link_step(step, [&] {
        const auto response = services::send_to_service(std::move(request));
        if (response.status != 200) {
            // Any other answer, a 201 with tokens in it too, is logged by its status alone.
            throw common::ProviderRefusal(
                "Failed to exchange code for token: " + vesk_core::redaction::relayed_outside_text(response.body),
                "Failed to exchange code for token: " +
                    common::token_refusal_text("The ketari service's token endpoint", response, secrets));
        }
        Json answer = answer_json(response, "token");
        text_member(answer, "access_token", "token");
        return auth::stored_form(std::move(answer), tenant);
    });
}

std::string KetariPlugin::get_user_identifier(const std::string& access_token, const std::string& tenant) const {
    vesk_core::http_client::HttpRequest request;
    request.method = "GET";
    request.url = base_url() + "/" + api_version() + "/users/me";
    request.header("Authorization", "Bearer " + access_token);
    request.header("Tenant", tenant);
    const common::LinkStep step{"user lookup", request.url, settings::kBaseUrl.key};
    return common::in_link_step(step, [&] {
        const auto response = services::send_to_service(std::move(request));
        if (response.status != 200) {
            throw common::ProviderRefusal(
                "Failed to get user info: " + vesk_core::redaction::relayed_outside_text(response.body),
                "Failed to get user info: the ketari service answered " + std::to_string(response.status));
        }
        return text_member(answer_json(response, "user"), "email", "user") + "_" + tenant;
    });
}

void KetariPlugin::success_authorize_callback(const common::AuthorizeCallback& callback) {
    const auto tenant = callback.parameter("tenant");
    if (!tenant || tenant->empty()) throw vesk_core::UnauthorizedException("Tenant parameter missing from callback");
    if (!auth::is_header_safe(*tenant)) throw vesk_core::ValueError("The tenant of the callback holds control characters");
    const auto ids = callback.state_ids();
    // An absent code is sent as empty: the service refuses it.
    const Json token = get_token(callback.parameter("code").value_or(""), *tenant);

    vesk_core::store::ThirdPartyIntegrationAuth record;
    record.client_id = ids.client_id;
    record.user_id = ids.user_id;
    record.connector = name();
    record.user_identifier = get_user_identifier(token["access_token"].get<std::string>(), *tenant);
    record.auth_string = vesk_server_plugins::utils::dumps(token);
    record.auth_scopes = auth::stored_scopes(token);
    services().third_party_integration_service->create_integration(record);
}

void KetariPlugin::remove_integration(const std::string& user_identifier, const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    const auto record = integration_helper->get_integration_by_name(user_identifier, client.id, user_id);
    // The bindings named in the capture: clang before 16 cannot capture them by default.
    single_refresh_->exclusive(record, [&, &client = client, &user_id = user_id](const vesk_core::store::ThirdPartyIntegrationAuth& current) {
        try {
            services().third_party_integration_service->delete_integration(client.id, user_id, name(),
                                                                            current.user_identifier);
        } catch (const vesk_core::NotFoundException&) {
            std::throw_with_nested(common::IntegrationDoesNotExistException(name(), current.user_identifier));
        }
    });
}

void KetariPlugin::select_integration(const std::string& user_identifier, const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    integration_helper->select_integration(user_identifier, client.id, user_id);
}

bool KetariPlugin::user_has_integration(const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    return services().third_party_integration_service->has_integration(client.id, user_id, name());
}

Json KetariPlugin::get_integration(const std::string& user_identifier, const handler::ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    if (!client.can_get_integrations) {
        throw vesk_core::UnauthorizedException("Client is not authorized to get integrations");
    }
    auto record = integration_helper->get_integration_by_name(user_identifier, client.id, user_id);
    const Json form = auth::parse_stored_form(record.auth_string);
    auth::KetariCredentials credentials(lenient_member(form, "access_token"), lenient_member(form, "refresh_token"),
                                        lenient_member(form, "tenant"), record);
    services::KetariServiceBase client_of_service(std::move(credentials), config(),
                                                  services().third_party_integration_service, single_refresh_);
    if (const auto renewed = client_of_service.refresh_token(); renewed && !renewed->empty()) {
        record.auth_string = vesk_server_plugins::utils::dumps(*renewed);
        record.auth_scopes = auth::stored_scopes(*renewed);
    }
    return record.to_json();
}

VESK_REGISTER_PLUGIN(KetariPlugin)

}  // namespace vesk_server_plugins::ketari
