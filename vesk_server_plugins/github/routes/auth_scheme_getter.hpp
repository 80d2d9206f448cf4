#pragma once
// The per-request credential choice that the routes container hands its route groups:
// from a request's headers, the outgoing credential to call GitHub with.
#include <functional>
#include <memory>

#include "vesk_server_plugins/auth/scheme.hpp"
#include "vesk_server_plugins/handler/header.hpp"

namespace vesk_server_plugins::github::routes {

using AuthScheme = std::shared_ptr<const vesk_server_plugins::auth::AuthenticationScheme>;
// The credential of one request, as route groups take it.
using GetAuthScheme = std::function<AuthScheme(const handler::ExposedDefaultHeaders& headers)>;

}  // namespace vesk_server_plugins::github::routes
