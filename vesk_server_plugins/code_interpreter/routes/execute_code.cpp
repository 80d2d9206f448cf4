#include "vesk_server_plugins/code_interpreter/routes/execute_code.hpp"

#include "vesk_server_plugins/code_interpreter/helper/execute_code.hpp"
#include "vesk_server_plugins/code_interpreter/service/sandbox_creator.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::code_interpreter::routes {

// Also the description of the MCP tool "code_interpreter_execute_code".
const char* const ExecuteCodeRoutes::kExecuteCodeDoc =
    "Execute code in the sandbox.\n"
    "\n"
    "Args:\n"
    "    request: Request containing execute code details\n"
    "    http_headers: HTTP headers";

ExecuteCodeRoutes::ExecuteCodeRoutes(handler::Router& router, AuthSchemeGetter get_auth_scheme,
                                     std::shared_ptr<const vesk_core::ConfigService> config_service)
    : get_auth_scheme_(std::move(get_auth_scheme)), config_service_(std::move(config_service)) {
    router.post("/execute_code")(handler::route("execute_code", kExecuteCodeDoc, &ExecuteCodeRoutes::execute_code, this));
}

vesk_core::Json ExecuteCodeRoutes::execute_code(const requests::ExecuteCodeRequest& request,
                                                const handler::ExposedDefaultHeaders& http_headers) {
    auto auth_scheme = get_auth_scheme_(http_headers);
    const service::SandboxCreatorService sandbox_creator_service(std::move(auth_scheme), config_service_.get());
    helper::ExecuteCodeArguments arguments;
    arguments.code = request.code;
    arguments.data_source = request.data_source;
    arguments.timeout = request.timeout;
    arguments.additional_packages = request.additional_packages;
    arguments.output_dirs = request.output_dirs;
    return helper::execute_code(sandbox_creator_service, arguments);
}

}  // namespace vesk_server_plugins::code_interpreter::routes
