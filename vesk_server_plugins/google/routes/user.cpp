#include "vesk_server_plugins/google/routes/user.hpp"

#include "vesk_server_plugins/google/services/user_info.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::google::routes {
namespace {

constexpr const char* kUserInfoDoc =
    "Get user information from Google OAuth2 API.\n"
    "\n"
    "            Args:\n"
    "                http_headers: The HTTP headers object.\n"
    "            ";

}  // namespace

GoogleUserRoutes::GoogleUserRoutes(handler::Router& router, GetAuthScheme get_auth_scheme,
                                   std::shared_ptr<vesk_core::cache::CacheService> cache)
    : cache_(std::move(cache)) {
    router.post("/userinfo")(handler::route(
        "userinfo", kUserInfoDoc,
        [get_auth_scheme = std::move(get_auth_scheme)](const handler::ExposedDefaultHeaders& http_headers)
            -> handler::HandlerResult {
            const auto credentials = get_auth_scheme(http_headers);
            const services::GoogleUserInfoService service(*credentials);
            return handler::HandlerResult::value(service.get_user_info());
        },
        {"http_headers"}));
}

}  // namespace vesk_server_plugins::google::routes
