#pragma once
// What every logger does to a line before any sink sees it. The mask is the secrets door,
// which stands above the log: it is installed once as a command starts, before it starts a
// thread (redaction::install_configured_secrets), and a line logged before then goes as is.
#include <optional>
#include <string>
#include <string_view>

namespace vesk_core::log {

// The line with every secret hidden, or none when it holds none.
using LineMask = std::optional<std::string> (*)(std::string_view line);

void install_line_mask(LineMask mask) noexcept;

// The installed mask's answer for `line`; none before a mask is installed.
std::optional<std::string> masked_line(std::string_view line);

}  // namespace vesk_core::log
