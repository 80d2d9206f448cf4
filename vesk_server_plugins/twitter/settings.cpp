#include "vesk_server_plugins/twitter/settings.hpp"

#include "vesk_core/config/config_service.hpp"

namespace vesk_server_plugins::twitter::settings {
namespace {

// An unset or empty address is the published one.
std::string address(const vesk_core::ConfigService* config, const char* key, const char* fallback) {
    const auto value = config != nullptr ? config->get_string(key) : std::nullopt;
    return value && !value->empty() ? *value : std::string(fallback);
}

std::string text_or_empty(const vesk_core::ConfigService* config, const char* key) {
    return config != nullptr ? config->get_string(key).value_or("") : std::string();
}

}  // namespace

std::string auth_url(const vesk_core::ConfigService* config) { return address(config, kAuthUrlKey, kDefaultAuthUrl); }

std::string token_url(const vesk_core::ConfigService* config) {
    return address(config, kTokenUrlKey, kDefaultTokenUrl);
}

std::string revoke_token_url(const vesk_core::ConfigService* config) {
    return address(config, kRevokeTokenUrlKey, kDefaultRevokeTokenUrl);
}

std::string api_url(const vesk_core::ConfigService* config) {
    std::string url = address(config, kApiUrlKey, kDefaultApiUrl);
    if (url.back() != '/') url.push_back('/');
    return url;
}

std::string client_id(const vesk_core::ConfigService* config) { return text_or_empty(config, kClientIdKey); }

std::string client_secret(const vesk_core::ConfigService* config) { return text_or_empty(config, kClientSecretKey); }

}  // namespace vesk_server_plugins::twitter::settings
