#include "vesk_server_plugins/code_interpreter/settings.hpp"

#include "vesk_core/config/config_service.hpp"

namespace vesk_server_plugins::code_interpreter::settings {

std::optional<std::string> value(const vesk_core::ConfigService* config, const char* key) {
    if (config == nullptr) return std::nullopt;
    auto text = config->get_string(key);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

ServiceAddress ServiceAddress::from_config(const vesk_core::ConfigService* config) {
    ServiceAddress out;
    out.domain = value(config, kDomainKey);
    out.api_url = value(config, kApiUrlKey);
    out.sandbox_url = value(config, kSandboxUrlKey);
    if (config != nullptr) {
        out.max_file_bytes = static_cast<std::size_t>(
            config->get_int_in_range(kMaxFileBytesKey, static_cast<long long>(kDefaultMaxFileBytes), 1,
                                     static_cast<long long>(kDefaultMaxFileBytes)));
    }
    return out;
}

}  // namespace vesk_server_plugins::code_interpreter::settings
