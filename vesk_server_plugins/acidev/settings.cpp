#include "vesk_server_plugins/acidev/settings.hpp"

#include <charconv>

namespace vesk_server_plugins::acidev::settings {

std::chrono::milliseconds list_timeout(const vesk_core::ConfigService* config) {
    if (const auto value = common::read_configured(config, kListTimeout)) {
        long seconds = 0;
        const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), seconds);
        if (error == std::errc() && end == value->data() + value->size() && seconds > 0) {
            return std::chrono::seconds(seconds);
        }
    }
    return kDefaultListTimeout;
}

}  // namespace vesk_server_plugins::acidev::settings
