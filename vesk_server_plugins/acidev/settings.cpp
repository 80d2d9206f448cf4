#include "vesk_server_plugins/acidev/settings.hpp"

#include <charconv>

#include "vesk_core/config/config_service.hpp"

namespace vesk_server_plugins::acidev::settings {

std::string api_key(const vesk_core::ConfigService* config) {
    return config != nullptr ? config->get_string(kApiKeyKey).value_or("") : std::string();
}

std::string base_url(const vesk_core::ConfigService* config) {
    const auto value = config != nullptr ? config->get_string(kBaseUrlKey) : std::nullopt;
    return value && !value->empty() ? *value : std::string(DEFAULT_ACIDEV_URL);
}

std::chrono::milliseconds list_timeout(const vesk_core::ConfigService* config) {
    const auto value = config != nullptr ? config->get_string(kListTimeoutKey) : std::nullopt;
    if (value && !value->empty()) {
        long seconds = 0;
        const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), seconds);
        if (error == std::errc() && end == value->data() + value->size() && seconds > 0) {
            return std::chrono::seconds(seconds);
        }
    }
    return kDefaultListTimeout;
}

}  // namespace vesk_server_plugins::acidev::settings
