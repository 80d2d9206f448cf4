#pragma once
// The outcome of one run of caller code in the remote sandbox.
#include <optional>
#include <string>
#include <string_view>

namespace vesk_server_plugins::code_interpreter::helper::sandbox {

enum class ExecutionStatus { SUCCESS, ERROR, TIMEOUT };

// "success", "error", "timeout".
std::string_view value_of(ExecutionStatus status) noexcept;

struct ExecutionResult {
    ExecutionStatus status = ExecutionStatus::SUCCESS;
    std::string code;
    std::string stdout_text;
    std::string stderr_text;
    // The error text when there is one, otherwise the standard output.
    std::string text;
    std::string error;
    // 0 for SUCCESS, 1 for any other status.
    int exit_code = 0;
    std::optional<long long> duration_ms;

    static ExecutionResult create(ExecutionStatus status, std::string code, std::string stdout_text = {},
                                  std::string stderr_text = {}, std::string error = {},
                                  std::optional<long long> duration_ms = std::nullopt);
};

}  // namespace vesk_server_plugins::code_interpreter::helper::sandbox
