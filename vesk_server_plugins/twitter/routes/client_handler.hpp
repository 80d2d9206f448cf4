#pragma once
// Registering an X route: its handler obtains the request's X client from the routes
// container and answers what the route's operation answers for the request and that
// client.
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/handler/route.hpp"
#include "vesk_server_plugins/handler/router.hpp"
#include "vesk_server_plugins/twitter/routes/tweets.hpp"

namespace vesk_server_plugins::twitter::routes {

template <class Request>
using ClientOperation = vesk_core::Json (*)(const auth::TwitterClient& twitter_client, const Request& request);

// POST `path`, the route `name` documented by `doc`.
template <class Request>
void post_with_client(handler::Router& router, const std::string& path, const char* name, const char* doc,
                      const GetAuthScheme& get_auth_scheme, ClientOperation<Request> operation) {
    router.post(path)(handler::route(
        name, doc,
        [get_auth_scheme, operation](const Request& request, const handler::ExposedDefaultHeaders& http_headers) {
            return operation(get_auth_scheme(http_headers), request);
        },
        {"request", "http_headers"}));
}

}  // namespace vesk_server_plugins::twitter::routes
