#include "vesk_server_plugins/ketari/settings.hpp"

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::ketari::settings {

std::string required_address(const vesk_core::ConfigService* config, const common::Setting& setting) {
    auto value = common::read_configured(config, setting);
    if (!value) {
        throw vesk_core::VeskException(
            std::string(setting.key) + " is not configured; the ketari service cannot be reached.", 503);
    }
    return std::move(*value);
}

}  // namespace vesk_server_plugins::ketari::settings
