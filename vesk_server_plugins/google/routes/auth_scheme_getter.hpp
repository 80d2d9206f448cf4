#pragma once
// The per-request credential choice that a routes container hands its route groups:
// from a request's headers, the Google credential to call Google with.
#include <functional>
#include <memory>

#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/handler/header.hpp"

namespace vesk_server_plugins::google::routes {

using GetAuthScheme =
    std::function<std::shared_ptr<const auth::GoogleCredentials>(const handler::ExposedDefaultHeaders& headers)>;

}  // namespace vesk_server_plugins::google::routes
