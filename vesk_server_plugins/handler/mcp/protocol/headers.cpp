#include "vesk_server_plugins/handler/mcp/protocol/headers.hpp"

namespace vesk_server_plugins::handler::mcp::protocol {
namespace {
constexpr char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool header_name_equals(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name) noexcept {
    std::optional<std::string_view> found;
    for (const auto& [key, value] : headers) {
        if (header_name_equals(key, name)) found = value;
    }
    return found;
}

}  // namespace vesk_server_plugins::handler::mcp::protocol
