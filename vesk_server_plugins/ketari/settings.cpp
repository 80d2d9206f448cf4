#include "vesk_server_plugins/ketari/settings.hpp"

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::ketari::settings {
namespace {

std::string required_address(const vesk_core::ConfigService* config, const char* key) {
    const auto value = config != nullptr ? config->get_string(key) : std::nullopt;
    if (!value || value->empty()) {
        throw vesk_core::VeskException(std::string(key) + " is not configured; the ketari service cannot be reached.",
                                       503);
    }
    return *value;
}

std::string text_or_empty(const vesk_core::ConfigService* config, const char* key) {
    return config != nullptr ? config->get_string(key).value_or("") : std::string();
}

}  // namespace

std::string authorization_url(const vesk_core::ConfigService* config) {
    return required_address(config, kAuthorizationUrlKey);
}

std::string base_url(const vesk_core::ConfigService* config) { return required_address(config, kBaseUrlKey); }

std::string api_version(const vesk_core::ConfigService* config) {
    return config != nullptr ? config->get_string(kApiVersionKey, kDefaultApiVersion) : kDefaultApiVersion;
}

std::string client_id(const vesk_core::ConfigService* config) { return text_or_empty(config, kClientIdKey); }

std::string client_secret(const vesk_core::ConfigService* config) { return text_or_empty(config, kClientSecretKey); }

}  // namespace vesk_server_plugins::ketari::settings
