#include "vesk_server_plugins/google/auth/service_account.hpp"

#include <stdexcept>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/google/oauth/google_addresses.hpp"
#include "vesk_server_plugins/google/utils/json_members.hpp"
#include "vesk_core/helpers/text.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::google::auth {

using vesk_core::helpers::trim;

namespace {

using vesk_core::Json;
using ConfigPointer = std::shared_ptr<const vesk_core::ConfigService>;

std::string configured_subject(const vesk_core::ConfigService& config) {
    return trim(config.get_string(kServiceAccountSubjectKey, ""));
}

}  // namespace

ServiceAccountGoogleCredentials::ServiceAccountGoogleCredentials(ServiceAccountConfig config,
                                                                 std::vector<std::string> scopes)
    : GoogleCredentials(NoUserTokens{}), config_(std::move(config)), scopes_(std::move(scopes)) {}

std::shared_ptr<oauth::Credentials> ServiceAccountGoogleCredentials::get_credentials() const {
    Json info;
    std::string subject;
    oauth::GoogleAddresses addresses;
    if (const auto* service = std::get_if<ConfigPointer>(&config_)) {
        if (!*service) throw vesk_core::VeskException("The Google service account has no configuration.", 500);
        const std::string text = trim((*service)->get_string(kServiceAccountCredentialKey, ""));
        try {
            info = Json::parse(text);
        } catch (const Json::exception&) {
            throw vesk_core::VeskException(
                std::string(kServiceAccountCredentialKey) +
                    (text.empty() ? " is not configured." : " does not hold the JSON key of a service account."),
                500);
        }
        subject = configured_subject(**service);
        addresses = oauth::GoogleAddresses::from_config(**service);
    } else {
        const Json& mapping = std::get<Json>(config_);
        if (mapping.is_object()) {
            if (const auto it = mapping.find(kServiceAccountCredentialKey); it != mapping.end()) info = *it;
            if (const auto it = mapping.find(kServiceAccountSubjectKey); it != mapping.end() && it->is_string()) {
                subject = it->get<std::string>();
            }
        }
        if (info.is_null()) info = Json::object();
        addresses = oauth::GoogleAddresses::from_mapping(mapping);
    }
    const oauth::ServiceAccountCredentials account(info, scopes_, std::move(addresses));
    auto acting = account.with_subject(std::move(subject));
    if (renewal()) acting->share_renewals(renewal());
    return acting;
}

std::string ServiceAccountGoogleCredentials::to_json() const {
    Json config_data = Json::object();
    if (const auto* service = std::get_if<ConfigPointer>(&config_)) {
        config_data[kServiceAccountSubjectKey] = *service ? configured_subject(**service) : std::string();
    } else {
        const Json& mapping = std::get<Json>(config_);
        if (mapping.is_object()) {
            for (const auto& [name, value] : mapping.items()) {
                if (name != kServiceAccountCredentialKey) config_data[name] = value;
            }
        }
    }
    Json object = Json::object();
    object["type"] = kTypeName;
    object["scopes"] = scopes_;
    object["config_data"] = std::move(config_data);
    return vesk_server_plugins::utils::dumps(object);
}

std::shared_ptr<const ServiceAccountGoogleCredentials> ServiceAccountGoogleCredentials::from_json(
    std::string_view json_str, ServiceAccountConfig config) {
    const Json object = utils::parse_json_object(json_str, "The Google credential JSON");
    const auto scopes = object.find("scopes");
    if (scopes == object.end()) throw std::invalid_argument("The Google credential JSON has no member 'scopes'");
    std::vector<std::string> list;
    if (!scopes->is_array()) throw std::invalid_argument("The Google credential JSON member 'scopes' is not a list");
    for (const auto& scope : *scopes) {
        if (!scope.is_string()) throw std::invalid_argument("The Google credential JSON member 'scopes' holds a non-text");
        list.push_back(scope.get<std::string>());
    }
    return std::make_shared<const ServiceAccountGoogleCredentials>(std::move(config), std::move(list));
}

}  // namespace vesk_server_plugins::google::auth
