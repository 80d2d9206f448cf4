#pragma once
// The one place where an error leaving an endpoint becomes the HTTP answer:
//   RequestValidationError        -> 422 {"detail": [ ...errors... ]}
//   VeskException, status 302 with a callback_url
//                                 -> 302 to that address with error=<error_code> added
//   VeskException (family)        -> its status, {"detail": message}
//   ValueError                    -> 400 {"detail": text}
//   NotImplementedError           -> 501 {"detail": text}
//   anything else                 -> 500 {"detail": "Internal Server Error"}, cause logged
#include <exception>
#include <string>
#include <string_view>

#include "vesk_core/http/response.hpp"

namespace vesk_core::http {

// The answer for an error caught at the edge (pass std::current_exception()).
Response error_response(std::exception_ptr error);

// {"detail": detail} with that status.
Response detail_response(int status, std::string_view detail);

// url with the query parameter name=value added (value percent-encoded), before any
// fragment, joined with '?' or '&' as the url needs.
std::string append_query_parameter(std::string_view url, std::string_view name, std::string_view value);

}  // namespace vesk_core::http
