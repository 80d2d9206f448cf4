#pragma once
// The Content-Disposition value of a file answer. File names come from outside (anyone
// can share a file with a user and name it), so the value is built to stay one
// well-formed header field whatever the name holds:
//
// - a name of printable ASCII without '"' or '\' keeps exactly the plain form
//   `attachment; filename="<name>"`;
// - control characters (CR, LF, NUL, ...) are dropped; '"' and '\' are escaped as
//   quoted pairs;
// - a name with characters outside ASCII gets an ASCII fallback in `filename` (each such
//   character as '_') and the exact name, UTF-8 percent-encoded, in `filename*`
//   (RFC 6266 with the RFC 8187 / 5987 extended notation); invalid UTF-8 becomes U+FFFD;
// - a name left empty is "file".
#include <string>
#include <string_view>

namespace vesk_server_plugins::common {

std::string attachment_disposition(std::string_view file_name);

}  // namespace vesk_server_plugins::common
