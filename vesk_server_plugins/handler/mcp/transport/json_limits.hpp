#pragma once
// A cheap scan run before a body is parsed: JSON nested deeper than any MCP message
// needs would make later recursive walks (serialisation, model validation) exhaust the
// stack, so such bodies are refused before they become values.
#include <cstddef>
#include <string_view>

namespace vesk_server_plugins::handler::mcp::transport {

// True when an array or object in `text` opens more than `max_depth` levels deep.
// Brackets inside strings do not count. The text need not be valid JSON.
bool json_nesting_exceeds(std::string_view text, std::size_t max_depth) noexcept;

}  // namespace vesk_server_plugins::handler::mcp::transport
