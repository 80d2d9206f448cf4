#include "vesk_server_plugins/twitter/routes/users.hpp"

#include "vesk_server_plugins/twitter/helpers/connect.hpp"
#include "vesk_server_plugins/twitter/requests/users.hpp"
#include "vesk_server_plugins/twitter/routes/client_handler.hpp"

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
    post_with_client(router, "/get-users", "get_users", kGetUsersDoc, get_auth_scheme, helpers::get_users);
}

}  // namespace vesk_server_plugins::twitter::routes
