#include "vesk_server_plugins/acidev/plugin.hpp"

#include <algorithm>
#include <cctype>
#include <exception>

#include "vesk_core/authentication/get_user_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/answer_members.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/redaction/outside_text.hpp"
#include "vesk_core/store/third_party_integration_auth.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/acidev/linked_id.hpp"
#include "vesk_server_plugins/acidev/settings.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/common/form_query.hpp"
#include "vesk_server_plugins/common/helper/integration.hpp"

namespace vesk_server_plugins::acidev {
namespace {

constexpr const char* kNoAppIntegration = "This plugin does not support app integration yet.";

std::string lower_ascii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The last "__" piece of a function name, lower-cased.
std::string tool_key_of(const std::string& function_name) {
    const auto cut = function_name.rfind("__");
    return lower_ascii(cut == std::string::npos ? function_name : function_name.substr(cut + 2));
}

// The app's `security_schemes` as a list of names (or a map by name).
bool lists_scheme(const Json& app, const std::string& scheme) {
    const Json schemes = app.is_object() ? app.value("security_schemes", Json::array()) : Json::array();
    if (schemes.is_array()) return std::find(schemes.begin(), schemes.end(), Json(scheme)) != schemes.end();
    return schemes.is_object() && schemes.contains(scheme);
}

}  // namespace

AcidevServerPlugin::AcidevServerPlugin(const vesk_core::plugin::PluginContext& context, std::string app_name)
    : RemoteServerPlugin(context, {.master_key = common::helper::MasterKeyRule::not_a_client()}),
      app_name_(std::move(app_name)) {
    base_url_ = common::read(config().get(), settings::kBaseUrl);
    aci_ = std::make_unique<AcidevClient>(common::read(config().get(), settings::kApiKey), base_url_);
}

AcidevServerPlugin::~AcidevServerPlugin() = default;

std::optional<std::string> AcidevServerPlugin::app_filter() const {
    return app_name_.empty() ? std::nullopt : std::optional<std::string>(app_name_);
}

std::optional<std::string> AcidevServerPlugin::linked_account_id(const std::string& user_linked_id) const {
    const auto accounts = aci_->list_linked_accounts(user_linked_id, app_filter());
    if (accounts.empty() || !accounts.front().is_object()) return std::nullopt;
    const Json id = accounts.front().value("id", Json());
    if (id.is_string()) return id.get<std::string>();
    if (id.is_null()) return std::nullopt;
    return id.dump();
}

std::string AcidevServerPlugin::auth_string_of(const std::string& user_linked_id) const {
    const auto id = linked_account_id(user_linked_id);
    if (!id || id->empty()) throw vesk_core::UnauthorizedException("User not found in ACI.dev");
    const Json account = aci_->get_linked_account(*id);
    const Json credentials = account.is_object() ? account.value("security_credentials", Json()) : Json();
    if (!credentials.is_object() || credentials.empty()) return "";
    const Json token = credentials.value("access_token", Json(""));
    return Json{{"access_token", token.is_string() ? token.get<std::string>() : token.dump()}}.dump();
}

void AcidevServerPlugin::link_no_auth_app(const std::string& user_linked_id, const ExposedDefaultHeaders& headers) const {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    aci_->link_no_auth(app_name_, user_linked_id);
    vesk_core::store::ThirdPartyIntegrationAuth record;
    record.client_id = client.id;
    record.user_id = user_id;
    record.connector = name();
    record.user_identifier = user_identifier_of(user_linked_id);
    try {
        services().third_party_integration_service->create_integration(record);
    } catch (const vesk_core::UserAlreadyExistsException&) {
        std::throw_with_nested(common::IntegrationExistsException(name(), record.user_identifier));
    }
}

std::string AcidevServerPlugin::user_linked_id(const ExposedDefaultHeaders& headers) const {
    master_key_policy()->for_master_key(headers);  // refused: a tool runs for a linked account
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    const auto& store = services().third_party_integration_service;
    const auto integration =
        store->get_specific_or_default_integration(client.id, user_id, name(), headers.x_vesk_integration);
    if (!integration) throw common::IntegrationDoesNotExistException(name());
    const std::string linked_id = construct_user_linked_id(integration->user_identifier, user_id);
    if (const auto id = linked_account_id(linked_id); id && !id->empty()) return linked_id;
    // The hub no longer holds the account: the record would only fail again.
    store->delete_integration(client.id, user_id, name(), integration->user_identifier);
    throw common::IntegrationDoesNotExistException(name(), integration->user_identifier);
}

std::string AcidevServerPlugin::generate_user_linked_id(const ExposedDefaultHeaders& headers) const {
    try {
        const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
        const auto user = services().get_user_service->get_user(headers.x_api_key, user_id);
        const auto integrations = services().third_party_integration_service->get_integrations(client.id, user_id, name());
        std::string suffix = random_suffix();
        const auto taken = [&](const std::string& candidate) {
            return std::any_of(integrations.begin(), integrations.end(),
                               [&](const auto& record) { return record.user_identifier == candidate; });
        };
        while (taken(user.identifier + "-" + suffix)) suffix = random_suffix();
        return construct_user_linked_id(user.identifier + "-" + suffix, user_id);
    } catch (const std::exception& error) {
        std::throw_with_nested(vesk_core::UnauthorizedException(std::string("Error generating user linked id: ") +
                                                                error.what()));
    }
}

Json AcidevServerPlugin::initialize_authorization(const std::string& callback_url, const ExposedDefaultHeaders& headers) {
    try {
        if (app_name_.empty()) throw vesk_core::UnauthorizedException(kNoAppIntegration);
        const std::string linked_id = generate_user_linked_id(headers);
        const Json app = aci_->get_app(app_name_);
        if (lists_scheme(app, "oauth2")) {
            const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
            const std::string state = integration_helper->create_state_hash(
                Json{{"client_id", client.id}, {"user_id", user_id}, {"user_identifier", user_identifier_of(linked_id)}},
                callback_url);
            const std::string redirect = common::authorize_redirect_uri(config().get(), name()) + "?" +
                                         common::form_query({{"state", state}});
            return aci_->link_oauth2(app_name_, linked_id, redirect);
        }
        if (lists_scheme(app, "no_auth")) {
            link_no_auth_app(linked_id, headers);
            return Json{{"success", true}, {"message", "App linked successfully"}};
        }
    } catch (const std::exception&) {
        // Every failure reads alike to the caller; the hub's words stay here.
    }
    throw vesk_core::UnauthorizedException(kNoAppIntegration);
}

Json AcidevServerPlugin::initialize_custom_configuration(const Json&, const ExposedDefaultHeaders&) {
    throw vesk_core::NotImplementedError("Custom configuration not supported by this plugin");
}

void AcidevServerPlugin::success_authorize_callback(const common::AuthorizeCallback& callback) {
    const auto ids = callback.state_ids();
    const Json identifier = callback.state.value("user_identifier", Json());
    if (!identifier.is_string() || identifier.get_ref<const std::string&>().empty()) {
        throw vesk_core::ValueError("The OAuth2 state names no user identifier.");
    }
    const std::string linked_id = construct_user_linked_id(identifier.get<std::string>(), ids.user_id);
    vesk_core::store::ThirdPartyIntegrationAuth record;
    record.client_id = ids.client_id;
    record.user_id = ids.user_id;
    record.connector = name();
    record.user_identifier = identifier.get<std::string>();
    record.auth_string = auth_string_of(linked_id);
    if (const auto scope = callback.parameter("scope"); scope && !scope->empty()) record.auth_scopes = {*scope};
    services().third_party_integration_service->create_integration(record);
}

void AcidevServerPlugin::remove_integration(const std::string& user_identifier, const ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    const auto record = integration_helper->get_integration_by_name(user_identifier, client.id, user_id);
    try {
        if (const auto id = linked_account_id(construct_user_linked_id(record.user_identifier, user_id))) {
            aci_->delete_linked_account(*id);
        }
    } catch (const std::exception& error) {
        // The record goes anyway: the user asked to unlink, and the hub's side is best effort.
        vesk_core::log::root().warn("Error deleting linked account {}", vesk_core::log::log_text_of(error));
    }
    services().third_party_integration_service->delete_integration(client.id, user_id, name(), record.user_identifier);
}

bool AcidevServerPlugin::user_has_integration(const ExposedDefaultHeaders& headers) {
    try {
        try {
            user_linked_id(headers);
            return true;
        } catch (const common::IntegrationDoesNotExistException&) {
            if (app_name_.empty() || !lists_scheme(aci_->get_app(app_name_), "no_auth")) return false;
            link_no_auth_app(generate_user_linked_id(headers), headers);
            return true;
        }
    } catch (const std::exception&) {
        return false;
    }
}

void AcidevServerPlugin::select_integration(const std::string& user_identifier, const ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    integration_helper->select_integration(user_identifier, client.id, user_id);
}

Json AcidevServerPlugin::get_integration(const std::string& user_identifier, const ExposedDefaultHeaders& headers) {
    const auto [client, user_id] = header_helper_.get_client_and_user_id_from_http_headers(headers);
    Json record = integration_helper->get_integration_by_name(user_identifier, client.id, user_id).to_json();
    record.erase("auth_string");
    return record;
}

common::remote::ToolMap AcidevServerPlugin::fetch_tools() {
    common::remote::ToolMap tools;
    for (const auto& function : aci_->search_functions(app_filter())) {
        if (!function.is_object() || !function.contains("name") || !function["name"].is_string()) {
            throw std::invalid_argument("The hub listed a function without a name");
        }
        const std::string function_name = function["name"].get<std::string>();
        Json record{{"name", function_name},
                    {"description", function.value("description", Json())},
                    {"input_schema", function.value("input_schema", Json::object())}};
        const std::string key = tool_key_of(function_name);
        const auto held = std::find_if(tools.begin(), tools.end(), [&](const auto& entry) { return entry.first == key; });
        if (held != tools.end()) held->second = std::move(record);
        else tools.emplace_back(key, std::move(record));
    }
    return tools;
}

Json AcidevServerPlugin::execute_tool(const std::string& tool_name, const Json& arguments,
                                      const ExposedDefaultHeaders* headers) {
    if (headers == nullptr) throw vesk_core::UnauthorizedException();
    const std::string linked_id = user_linked_id(*headers);
    const Json result = aci_->execute_function(tool_name, arguments, linked_id);
    if (vesk_core::helpers::answered_bool(result, "success", "The tool hub", "the function's execution")) {
        return result.value("data", Json());
    }
    const Json error = result.is_object() ? result.value("error", Json()) : Json();
    // The failure is the answer's data: the hub's words leave without the call's secrets.
    return "Failed to execute tool, error: " +
           vesk_core::redaction::relayed_outside_text(error.is_string() ? error.get<std::string>() : error.dump());
}

}  // namespace vesk_server_plugins::acidev
