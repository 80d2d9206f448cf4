#include "vesk_server_plugins/twitter/routes/users.hpp"

#include <utility>

#include "vesk_server_plugins/handler/route.hpp"
#include "vesk_server_plugins/handler/router.hpp"
#include "vesk_server_plugins/twitter/helpers/connect.hpp"
#include "vesk_server_plugins/twitter/requests/users.hpp"

namespace vesk_server_plugins::twitter::routes {
namespace {

constexpr const char* kGetUsersDoc =
    "This endpoint returns information about users. Specify users by ID(s) / username(s).\n"
    "\n"
    "        Args:\n"
    "            request: The request object.\n"
    "            http_headers (ExposedDefaultHeaders): The HTTP headers.\n"
    "\n"
    "        Note:\n"
    "        - Only one of the four fields must be provided to successfully make a request.\n"
    "        - If multiple fields are provided, the request will throw an error.\n"
    "        ";

}  // namespace

UserRoutes::UserRoutes(handler::Router& router, GetAuthScheme get_auth_scheme) {
    router.post("/get-users")(handler::route(
        "get_users", kGetUsersDoc,
        [get_auth_scheme = std::move(get_auth_scheme)](const requests::GetUsersRequest& request,
                                                       const handler::ExposedDefaultHeaders& http_headers) {
            return helpers::get_users(get_auth_scheme(http_headers), request);
        },
        {"request", "http_headers"}));
}

}  // namespace vesk_server_plugins::twitter::routes
