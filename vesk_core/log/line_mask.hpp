#pragma once
// What every logger does to a line before any sink sees it: the line without the secrets
// of the call the logging thread serves. Declared here, below the call's budget, and
// defined above it, where those secrets are known (vesk_core/redaction/without_secrets.cpp).
#include <optional>
#include <string>
#include <string_view>

namespace vesk_core::log {

// The line with the call's secrets hidden, or none when it holds none.
std::optional<std::string> masked_line(std::string_view line);

}  // namespace vesk_core::log
