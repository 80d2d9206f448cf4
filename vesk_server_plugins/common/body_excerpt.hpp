#pragma once
// A short, printable excerpt of an outside service's answer body, for the error texts of
// answers that carry no message of their own.
#include <string>

namespace vesk_server_plugins::common {

// The first 300 bytes of `body` once every secret the thread knows is hidden in it
// (vesk_core/redaction/outside_text.hpp), control characters as blanks, "..." when cut.
std::string body_excerpt(const std::string& body);

}  // namespace vesk_server_plugins::common
