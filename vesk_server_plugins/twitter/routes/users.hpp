#pragma once
// POST /get-users: the X user lookup by id, ids, username or usernames.
#include "vesk_server_plugins/twitter/routes/tweets.hpp"

namespace vesk_server_plugins::twitter::routes {

// Class to define user-related routes for the Twitter API.
class UserRoutes {
public:
    UserRoutes(handler::Router& router, GetAuthScheme get_auth_scheme);
};

}  // namespace vesk_server_plugins::twitter::routes
