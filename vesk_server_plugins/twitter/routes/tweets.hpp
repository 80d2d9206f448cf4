#pragma once
// POST /tweet_search, /get_tweets and /get_thread, in this order: each obtains the
// request's X client from the routes container and answers its operation's object.
#include <functional>

#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/twitter/auth/auth.hpp"

namespace vesk_server_plugins::handler {
class Router;
}

namespace vesk_server_plugins::twitter::routes {

using GetAuthScheme = std::function<auth::TwitterClient(const handler::ExposedDefaultHeaders& headers)>;

class TweetRoutes {
public:
    TweetRoutes(handler::Router& router, GetAuthScheme get_auth_scheme);
};

}  // namespace vesk_server_plugins::twitter::routes
