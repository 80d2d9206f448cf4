#pragma once
// A Gmail route of the common kind: a request model and the headers, documented with
// the summary and those two arguments, one operation on the wrapper `Service` made for
// the request (google::routes::service_route).
#include <string_view>

#include "vesk_server_plugins/common/route_doc.hpp"
#include "vesk_server_plugins/google/routes/service_route.hpp"

namespace vesk_server_plugins::google_mail::routes {

template <class Declared, class Request, class Service, class Operation>
handler::RouteHandlerPtr mail_route(const char* name, std::string_view summary,
                                    const google::routes::GetAuthScheme& get_auth_scheme, Operation operation) {
    return google::routes::service_route<Declared, Request, Service>(
        name,
        common::route_doc(summary, {common::kRequestArgument, common::kHttpHeadersArgument}),
        get_auth_scheme, operation);
}

}  // namespace vesk_server_plugins::google_mail::routes
