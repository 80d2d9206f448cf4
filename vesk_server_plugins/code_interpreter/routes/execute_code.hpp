#pragma once
// POST /execute_code: runs the caller's Python in a fresh sandbox with the credential
// the routes container chooses. Once the credential is chosen every outcome is HTTP 200:
// a failed run or call is told by the answer's `status`.
#include <functional>
#include <memory>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"
#include "vesk_server_plugins/code_interpreter/requests/execute_code.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::code_interpreter::routes {

class ExecuteCodeRoutes {
public:
    using AuthSchemeGetter =
        std::function<std::shared_ptr<const auth::AuthenticationScheme>(const handler::ExposedDefaultHeaders&)>;

    ExecuteCodeRoutes(handler::Router& router, AuthSchemeGetter get_auth_scheme,
                      std::shared_ptr<const vesk_core::ConfigService> config_service);

    vesk_core::Json execute_code(const requests::ExecuteCodeRequest& request,
                                 const handler::ExposedDefaultHeaders& http_headers);

    static const char* const kExecuteCodeDoc;

private:
    AuthSchemeGetter get_auth_scheme_;
    std::shared_ptr<const vesk_core::ConfigService> config_service_;
};

}  // namespace vesk_server_plugins::code_interpreter::routes
