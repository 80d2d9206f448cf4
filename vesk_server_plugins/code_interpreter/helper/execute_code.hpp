#pragma once
// The operation behind POST /execute_code: one fresh sandbox per call, the records of
// the data source uploaded as "data.csv" and pre-loaded as `df`, the code run once with
// its time limit, the answer shaped (helper/results.hpp), and the sandbox killed
// exactly once whatever happened. Every failure from the sandbox's creation on becomes
// the error result text; none leaves as an exception.
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/code_interpreter/helper/sandbox/sandbox.hpp"
#include "vesk_server_plugins/code_interpreter/helper/sandbox/sandbox_source.hpp"
#include "vesk_server_plugins/code_interpreter/requests/execute_code.hpp"

namespace vesk_server_plugins::code_interpreter::helper {

struct ExecuteCodeArguments {
    std::string code;
    std::optional<requests::DataSource> data_source;
    std::optional<long long> timeout;  // none: 30 s
    std::optional<std::string> language;  // none: "python"
    std::optional<std::vector<std::string>> additional_packages;
    std::optional<std::vector<std::string>> output_dirs;
};

// Without the watch of long runs the service could end the sandbox mid-run: it keeps
// it for the install (120 s), the pre-load and the run (the limit each) and a minute
// for the rest.
std::chrono::seconds sandbox_lifetime(long long timeout);

// The result mapping or artifacts response (an object), or the error result (a text).
// The route passes its SandboxCreatorService (service/sandbox_creator.hpp).
vesk_core::Json execute_code(const sandbox::SandboxSource& create_sandbox_service,
                             const ExecuteCodeArguments& arguments);

// One attachment "data.csv" for a non-empty list of records; nothing otherwise (logged).
std::optional<std::vector<sandbox::Attachment>> create_files(const std::optional<requests::DataSource>& data_source);

}  // namespace vesk_server_plugins::code_interpreter::helper
