#pragma once
// A short, printable excerpt of an outside service's answer body, for the error texts of
// answers that carry no message of their own.
#include <string>

namespace vesk_server_plugins::common {

// The first 300 bytes of `body`, control characters as blanks, "..." when cut.
std::string body_excerpt(const std::string& body);

}  // namespace vesk_server_plugins::common
