#include "vesk_server_plugins/code_interpreter/helper/execute_code.hpp"

#include <exception>

#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/redaction/without_secrets.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_server_plugins/code_interpreter/constant.hpp"
#include "vesk_server_plugins/code_interpreter/helper/records_csv.hpp"
#include "vesk_server_plugins/code_interpreter/helper/results.hpp"

namespace vesk_server_plugins::code_interpreter::helper {
namespace {

constexpr long long kFallbackTimeout = 30;

// Kills the sandbox once when the call leaves, by any road.
class TerminateOnExit {
public:
    explicit TerminateOnExit(sandbox::E2BRemoteSandbox& sandbox) : sandbox_(sandbox) {}
    ~TerminateOnExit() { sandbox_.terminate(); }
    TerminateOnExit(const TerminateOnExit&) = delete;
    TerminateOnExit& operator=(const TerminateOnExit&) = delete;

private:
    sandbox::E2BRemoteSandbox& sandbox_;
};

}  // namespace

std::chrono::seconds sandbox_lifetime(long long timeout) {
    return std::chrono::seconds(sandbox::E2BRemoteSandbox::kInstallTimeout.count() + 2 * timeout + 60);
}

std::optional<std::vector<sandbox::Attachment>> create_files(const std::optional<requests::DataSource>& data_source) {
    auto& log = vesk_core::log::root();
    const auto* records = data_source ? std::get_if<requests::Records>(&*data_source) : nullptr;
    if (records == nullptr || records->empty()) {
        const auto* text = data_source ? std::get_if<std::string>(&*data_source) : nullptr;
        const bool empty = !data_source || (text != nullptr && text->empty()) || (records != nullptr);
        if (empty) {
            log.info("No data source provided. Ignoring the data source.");
        } else {
            log.warn("Unsupported `data_source` type. Expected a non-empty list of dictionaries. Ignoring the data "
                     "source.");
        }
        return std::nullopt;
    }
    try {
        log.info("Creating files from data source to upload to the sandbox...");
        return std::vector<sandbox::Attachment>{{std::string(DATA_FILE_NAME), records_to_csv(*records)}};
    } catch (const std::exception& error) {
        log.warn("Error creating files from data source: {}. Ignoring the data source.", vesk_core::log::log_text_of(error));
        return std::nullopt;
    }
}

vesk_core::Json execute_code(const sandbox::SandboxSource& create_sandbox_service,
                             const ExecuteCodeArguments& arguments) {
    const std::string language = arguments.language.value_or(std::string(DEFAULT_LANGUAGE));
    const long long timeout = arguments.timeout.value_or(kFallbackTimeout);
    std::unique_ptr<sandbox::E2BRemoteSandbox> remote;
    try {
        remote = create_sandbox_service.create_sandbox(language, arguments.additional_packages,
                                                       sandbox_lifetime(timeout));
    } catch (const vesk_core::ServerBusy&) {
        throw;  // no descriptor for the sandbox's connection: 503, not an error record in a 200
    } catch (const std::exception& error) {
        // A run the process's budget stopped answers 503 (on MCP the tool's error), never
        // its error record as the data of a 200.
        vesk_core::threading::rethrow_server_stop();
        vesk_core::log::root().warn("Error executing code in E2B sandbox: {}", vesk_core::log::log_text_of(error));
        return create_error_result(arguments.code, vesk_core::redaction::without_secrets(error.what()));
    }
    TerminateOnExit terminate(*remote);
    try {
        const auto files = create_files(arguments.data_source);
        const auto result = remote->execute_code(arguments.code, timeout, files, arguments.output_dirs);
        return process_execution_result(*remote, result);
    } catch (const vesk_core::ServerBusy&) {
        throw;  // no descriptor for the sandbox's connection: 503, not an error record in a 200
    } catch (const std::exception& error) {
        // A run the process's budget stopped answers 503 (on MCP the tool's error), never
        // its error record as the data of a 200.
        vesk_core::threading::rethrow_server_stop();
        vesk_core::log::root().warn("Error executing code in E2B sandbox: {}", vesk_core::log::log_text_of(error));
        return create_error_result(arguments.code, vesk_core::redaction::without_secrets(error.what()));
    }
}

}  // namespace vesk_server_plugins::code_interpreter::helper
