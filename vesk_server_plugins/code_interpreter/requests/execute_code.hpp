#pragma once
// The body of POST /execute_code (and the arguments of the MCP tool
// "code_interpreter_execute_code"). Not a BaseRequestModel: no response_fields.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/code_interpreter/constant.hpp"
#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::code_interpreter::requests {

using Records = std::vector<handler::model::JsonObject>;
using DataSource = std::variant<std::string, Records>;

struct ExecuteCodeRequest {
    std::string code;
    std::optional<DataSource> data_source;
    std::optional<long long> timeout;
    std::optional<std::vector<std::string>> additional_packages;
    std::optional<std::vector<std::string>> output_dirs;

    // "output_dirs can't be the root ('/') or empty ('')".
    static void validate_model(ExecuteCodeRequest& request);

    static constexpr const char* model_name = "ExecuteCodeRequest";
    static constexpr const char* model_description = "Request model for code execution.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&ExecuteCodeRequest::code, "code")
            .description("Python code to execute in the sandbox. If `data_source` is provided, the data will be "
                         "automatically pre-loaded into the sandbox as a Pandas DataFrame. You can access the data "
                         "directly via a variable named `df`. The final result must be printed to stdout.")
            .min_length(1),
        handler::model::field(&ExecuteCodeRequest::data_source, "data_source")
            .description("The data source used during code execution. If the code requires a data source, this "
                         "field should not be left empty. "),
        handler::model::field(&ExecuteCodeRequest::timeout, "timeout")
            .description("Maximum execution time in seconds")
            .default_value(DEFAULT_TIMEOUT)
            .ge(1)
            .le(300),
        handler::model::field(&ExecuteCodeRequest::additional_packages, "additional_packages")
            .description("Additional Python packages to install before execution"),
        handler::model::field(&ExecuteCodeRequest::output_dirs, "output_dirs")
            .description("List of output directories to monitor for file creation. Files created in these "
                         "directories during code execution will be captured and returned as artifacts. "
                         "Directories can't be the root ('/') or empty (''), only supports subdirectories of the "
                         "sandbox root. If not specified, no directories will be monitored."));
};

inline void ExecuteCodeRequest::validate_model(ExecuteCodeRequest& request) {
    if (!request.output_dirs) return;
    for (const auto& dir : *request.output_dirs) {
        if (dir == "/" || dir.empty()) throw vesk_core::ValueError("output_dirs can't be the root ('/') or empty ('')");
    }
}

}  // namespace vesk_server_plugins::code_interpreter::requests
