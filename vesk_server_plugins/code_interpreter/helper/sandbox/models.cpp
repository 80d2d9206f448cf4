#include "vesk_server_plugins/code_interpreter/helper/sandbox/models.hpp"

namespace vesk_server_plugins::code_interpreter::helper::sandbox {

std::string_view value_of(ExecutionStatus status) noexcept {
    switch (status) {
        case ExecutionStatus::SUCCESS: return "success";
        case ExecutionStatus::ERROR: return "error";
        case ExecutionStatus::TIMEOUT: return "timeout";
    }
    return "error";
}

ExecutionResult ExecutionResult::create(ExecutionStatus status, std::string code, std::string stdout_text,
                                        std::string stderr_text, std::string error,
                                        std::optional<long long> duration_ms) {
    ExecutionResult result;
    result.status = status;
    result.code = std::move(code);
    result.text = error.empty() ? stdout_text : error;
    result.stdout_text = std::move(stdout_text);
    result.stderr_text = std::move(stderr_text);
    result.error = std::move(error);
    result.exit_code = status == ExecutionStatus::SUCCESS ? 0 : 1;
    result.duration_ms = duration_ms;
    return result;
}

}  // namespace vesk_server_plugins::code_interpreter::helper::sandbox
