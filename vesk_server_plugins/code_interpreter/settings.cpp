#include "vesk_server_plugins/code_interpreter/settings.hpp"

#include "vesk_core/config/config_service.hpp"

namespace vesk_server_plugins::code_interpreter::settings {

ServiceAddress ServiceAddress::from_config(const vesk_core::ConfigService* config) {
    ServiceAddress out;
    out.domain = common::read_configured(config, kDomain);
    out.api_url = common::read_configured(config, kApiUrl);
    out.sandbox_url = common::read_configured(config, kSandboxUrl);
    if (config != nullptr) {
        out.max_file_bytes = config->get_bytes_in_range(kMaxFileBytesKey, kDefaultMaxFileBytes, 1, kDefaultMaxFileBytes);
        out.max_run_bytes = config->get_bytes_in_range(kMaxRunBytesKey, kDefaultMaxRunBytes, 1, kLargestMaxRunBytes);
    }
    return out;
}

}  // namespace vesk_server_plugins::code_interpreter::settings
