/*
 * Measures bracket depth in one pass over the raw text, without recursion or allocation, so the
 * check itself cannot exhaust the stack.
 */
#include "vesk_server_plugins/handler/mcp/transport/json_limits.hpp"

namespace vesk_server_plugins::handler::mcp::transport {

// With max_depth 1, "[[1]]" returns true at the second bracket; with 2 it returns false.
bool json_nesting_exceeds(std::string_view text, std::size_t max_depth) noexcept {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > max_depth) return true;
                break;
            case ']':
            case '}':
                // A stray closing bracket is ignored, since the unsigned depth would wrap around
                // below zero.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return false;
}

}  // namespace vesk_server_plugins::handler::mcp::transport
