#include "vesk_server_plugins/common/settings.hpp"

#include "vesk_core/config/config_service.hpp"

namespace vesk_server_plugins::common {

std::optional<std::string> read_configured(const vesk_core::ConfigService* config, const Setting& setting) {
    if (config == nullptr) return std::nullopt;
    auto value = config->get_string(setting.key);
    if (value && value->empty() && setting.empty_is_unset) return std::nullopt;
    return value;
}

std::string read(const vesk_core::ConfigService* config, const Setting& setting) {
    return read_configured(config, setting).value_or(setting.fallback);
}

}  // namespace vesk_server_plugins::common
