#include "vesk_server_plugins/code_interpreter/service/sandbox_creator.hpp"

#include <algorithm>

#include "vesk_server_plugins/auth/scheme.hpp"

namespace vesk_server_plugins::code_interpreter::service {

const std::vector<std::string>& SandboxCreatorService::DEFAULT_ADDITIONAL_PACKAGES() {
    static const std::vector<std::string> packages{"pandas"};
    return packages;
}

SandboxCreatorService::SandboxCreatorService(std::shared_ptr<const auth::AuthenticationScheme> auth_scheme,
                                             const vesk_core::ConfigService* config_service)
    : auth_scheme_(std::move(auth_scheme)), address_(settings::ServiceAddress::from_config(config_service)) {}

std::vector<std::string> SandboxCreatorService::prepare_packages(
    const std::optional<std::vector<std::string>>& additional_packages) {
    std::vector<std::string> all = DEFAULT_ADDITIONAL_PACKAGES();
    if (additional_packages) all.insert(all.end(), additional_packages->begin(), additional_packages->end());
    std::vector<std::string> out;
    for (auto& package : all) {
        if (std::find(out.begin(), out.end(), package) == out.end()) out.push_back(std::move(package));
    }
    return out;
}

std::unique_ptr<helper::sandbox::E2BRemoteSandbox> SandboxCreatorService::create_sandbox(
    const std::string& language, const std::optional<std::vector<std::string>>& additional_packages,
    std::chrono::seconds lifetime) const {
    helper::sandbox::RemoteSandboxOptions options;
    options.additional_packages = prepare_packages(additional_packages);
    options.connection.api_key = auth_scheme_ ? auth_scheme_->get_token() : std::string();
    options.connection.domain = address_.domain;
    options.connection.api_url = address_.api_url;
    options.connection.sandbox_url = address_.sandbox_url;
    options.connection.max_download_bytes = address_.max_file_bytes;
    options.max_run_bytes = address_.max_run_bytes;
    options.language = language;
    options.lifetime = lifetime;
    return std::make_unique<helper::sandbox::E2BRemoteSandbox>(std::move(options));
}

}  // namespace vesk_server_plugins::code_interpreter::service
