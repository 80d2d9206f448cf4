/*
 * Writes a header into a request's list by walking it and comparing names without letter case;
 * only a name not found is appended.
 */
#include "vesk_server_plugins/github/http/request_headers.hpp"

#include <cctype>
#include <string_view>

namespace vesk_server_plugins::github::http {
namespace {

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for a negative value, which a byte above 0x7F has where char
        // is signed, hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

void put_header(vesk_core::http_client::HeaderList& headers, const std::string& name, const std::string& value) {
    for (auto& [existing, current] : headers) {
        if (same_name(existing, name)) {
            existing = name;
            current = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

}  // namespace vesk_server_plugins::github::http
