#pragma once
// Whether two absolute http(s) addresses name the same origin (RFC 6454: scheme, host and
// port, the scheme's default port filled in). A redirect is followed only within its
// origin, so the headers of a call, its credentials among them, never reach another host.
#include <string>

namespace vesk_core::http_client {

// False when either address cannot be read.
bool same_origin(const std::string& a, const std::string& b);

}  // namespace vesk_core::http_client
