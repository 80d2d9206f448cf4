#pragma once
// The code interpreter plug-in "code_interpreter": runs a caller's Python in a fresh
// remote E2B sandbox per POST /execute_code (router.hpp, helper/execute_code.hpp).
//
// An integration is one sandbox API key of one user, registered as a custom
// configuration {"user_identifier": <name of the user's choosing>, "api_key": <key>}
// (other members ignored), stored unchanged without a trial call; OAuth2 is refused.
// Reading an integration answers the record without its key. Master-key callers run
// with the server's key, CODE_INTERPRETER_MASTER_KEY, read once at construction.
#include <memory>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/code_interpreter/router.hpp"
#include "vesk_server_plugins/common/integration_hooks.hpp"
#include "vesk_server_plugins/common/plugin.hpp"

namespace vesk_server_plugins::code_interpreter {

class CodeInterpreterPlugin : public common::ThirdPartyIntegrationPlugin {
public:
    VESK_PLUGIN_IDENTITY("code_interpreter", "0.1.0", "Code Interpreter plugin");
    static constexpr const char* CODE_INTERPRETER_MASTER_KEY_ENV = "CODE_INTERPRETER_MASTER_KEY";

    explicit CodeInterpreterPlugin(const vesk_core::plugin::PluginContext& context);
    ~CodeInterpreterPlugin() override;

    // initialize_custom_configuration answers {"configuration_id", "configuration_name"}
    // of the stored record.
    VESK_INTEGRATION_HOOKS(std::string, override);

private:
    std::unique_ptr<CodeInterpreterApiRoutes> routes_;
};

}  // namespace vesk_server_plugins::code_interpreter
