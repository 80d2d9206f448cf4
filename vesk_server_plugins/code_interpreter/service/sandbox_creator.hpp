#pragma once
// Turns one request's credential and the server's settings into one ready sandbox:
// "pandas" first, then the requested packages, each distinct text once in the order of
// its first occurrence (exact comparison: "PANDAS" and "pandas>=2" are other entries).
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/code_interpreter/helper/sandbox/sandbox.hpp"
#include "vesk_server_plugins/code_interpreter/helper/sandbox/sandbox_source.hpp"
#include "vesk_server_plugins/code_interpreter/settings.hpp"

namespace vesk_server_plugins::code_interpreter::service {

class SandboxCreatorService final : public helper::sandbox::SandboxSource {
public:
    static const std::vector<std::string>& DEFAULT_ADDITIONAL_PACKAGES();

    // Reads the service's addresses (E2B_DOMAIN, E2B_API_URL, E2B_SANDBOX_URL) now.
    SandboxCreatorService(std::shared_ptr<const auth::AuthenticationScheme> auth_scheme,
                          const vesk_core::ConfigService* config_service);

    // The credential's token is the service's API key; `lifetime` is how long the
    // service keeps the sandbox at most.
    std::unique_ptr<helper::sandbox::E2BRemoteSandbox> create_sandbox(
        const std::string& language, const std::optional<std::vector<std::string>>& additional_packages,
        std::chrono::seconds lifetime) const override;

    static std::vector<std::string> prepare_packages(const std::optional<std::vector<std::string>>& additional_packages);

    const settings::ServiceAddress& address() const noexcept { return address_; }

private:
    std::shared_ptr<const auth::AuthenticationScheme> auth_scheme_;
    settings::ServiceAddress address_;
};

}  // namespace vesk_server_plugins::code_interpreter::service
