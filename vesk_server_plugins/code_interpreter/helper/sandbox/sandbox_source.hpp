#pragma once
// Where execute_code gets its one sandbox from. Declared beside the sandbox so that the
// operation needs only this side: the service that reads the credential and the
// settings (service/sandbox_creator.hpp) is one such source and stands above it.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk_server_plugins::code_interpreter::helper::sandbox {

class E2BRemoteSandbox;

class SandboxSource {
public:
    virtual ~SandboxSource() = default;

    // A ready sandbox for `language` with the packages installed, kept by the service
    // for `lifetime` at most.
    virtual std::unique_ptr<E2BRemoteSandbox> create_sandbox(
        const std::string& language, const std::optional<std::vector<std::string>>& additional_packages,
        std::chrono::seconds lifetime) const = 0;

protected:
    SandboxSource() = default;
    SandboxSource(const SandboxSource&) = default;
    SandboxSource& operator=(const SandboxSource&) = default;
};

}  // namespace vesk_server_plugins::code_interpreter::helper::sandbox
