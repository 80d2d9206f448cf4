#pragma once
// Request headers as the HTTP server delivered them: names in their own spelling, in
// order. HTTP header names compare without regard to letter case.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk_server_plugins::handler::mcp::protocol {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

bool header_name_equals(std::string_view a, std::string_view b) noexcept;

// The value of the header `name` (any letter case); the later one when it was sent twice.
std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name) noexcept;

}  // namespace vesk_server_plugins::handler::mcp::protocol
