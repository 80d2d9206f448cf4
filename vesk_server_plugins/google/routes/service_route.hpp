#pragma once
// The route most Google route groups are made of: the handler takes the request model
// and the headers, makes the API wrapper `Service` from the request's credential, runs
// one operation on both and answers its result. `Declared` is the record the route
// catalogue documents for that result (void: none); the answer itself is the
// operation's JSON, which is neither converted to it nor checked against it.
#include <string>
#include <type_traits>
#include <utility>

#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::google::routes {

template <class Declared, class Request, class Service, class Operation>
handler::RouteHandlerPtr service_route(std::string name, std::string doc, GetAuthScheme get_auth_scheme,
                                       Operation operation) {
    auto plain = handler::route(
        std::move(name), std::move(doc),
        [get_auth_scheme = std::move(get_auth_scheme), operation](const Request& request,
                                                                  const handler::ExposedDefaultHeaders& http_headers) {
            const auto credentials = get_auth_scheme(http_headers);
            const Service service(*credentials);
            return handler::HandlerResult::value(operation(request, service));
        },
        {"request", "http_headers"});
    if constexpr (std::is_void_v<Declared>) {
        return plain;
    } else {
        return handler::declare_result<Declared>(plain);
    }
}

}  // namespace vesk_server_plugins::google::routes
