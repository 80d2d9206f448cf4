/*
 * Parses the configured origins once into entries and compares each request's Origin header with
 * them. parse_origin serves both sides, so scheme and host are lowercased the same way before they
 * meet in allows. Text it cannot parse is kept as a literal when it comes from the list, and can
 * match only such a literal when it comes from a request.
 */
#include "vesk_server_plugins/handler/mcp/transport/origin_policy.hpp"

#include <algorithm>
#include <cctype>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/helpers/text.hpp"

namespace vesk_server_plugins::handler::mcp::transport {
namespace {

namespace helpers = vesk_core::helpers;

std::string to_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

struct ParsedOrigin {
    std::string scheme;
    std::string host;
    std::optional<std::string> port;
};

// "scheme://host[:port]", host possibly a bracketed IPv6 literal. Nothing after the
// port: an origin has no path.
std::optional<ParsedOrigin> parse_origin(std::string_view text) {
    const auto separator = text.find("://");
    if (separator == std::string_view::npos || separator == 0) return std::nullopt;
    ParsedOrigin origin;
    origin.scheme = to_lower(text.substr(0, separator));
    std::string_view rest = text.substr(separator + 3);
    if (rest.empty()) return std::nullopt;
    std::string_view host;
    // Brackets are handled first because an IPv6 host contains colons: "[::1]:8080" splits into
    // "[::1]" and ":8080".
    if (rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = rest.substr(0, close + 1);
        rest.remove_prefix(close + 1);
    } else {
        const auto colon = rest.find(':');
        host = rest.substr(0, colon);
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon);
    }
    if (host.empty() || host.find_first_of("/?#@") != std::string_view::npos) return std::nullopt;
    origin.host = to_lower(host);
    if (!rest.empty()) {
        if (rest.front() != ':' || rest.size() == 1) return std::nullopt;
        const auto port = rest.substr(1);
        // "*" is accepted here for the sake of list entries; allows turns it away in a request.
        if (port != "*" && !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) {
            return std::nullopt;
        }
        origin.port = std::string(port);
    }
    return origin;
}

bool is_ipv4_loopback(std::string_view host) {
    // 127.a.b.c with every part a decimal number of at most three digits.
    if (host.substr(0, 4) != "127.") return false;
    int parts = 2;  // "127" and the part being read
    std::size_t digits = 0;
    for (char c : host.substr(4)) {
        if (c == '.') {
            if (digits == 0) return false;
            ++parts;
            digits = 0;
        } else if (std::isdigit(static_cast<unsigned char>(c)) && digits < 3) {
            ++digits;
        } else {
            return false;
        }
    }
    return parts == 4 && digits > 0;
}

bool is_loopback(const ParsedOrigin& origin) {
    if (origin.scheme != "http" && origin.scheme != "https") return false;
    return origin.host == "localhost" || origin.host == "[::1]" || is_ipv4_loopback(origin.host);
}

}  // namespace

OriginPolicy::OriginPolicy() : loopback_(true) {}

OriginPolicy OriginPolicy::from_list(std::string_view list) {
    OriginPolicy policy;
    // A configured list replaces the loopback default, so local origins must then be listed too.
    policy.loopback_ = false;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const auto item = helpers::trim_view(list.substr(0, comma));
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        if (item.empty()) continue;
        if (item == "*") {
            policy.any_origin_ = true;
            continue;
        }
        Entry entry;
        if (auto parsed = parse_origin(item)) {
            entry.scheme = std::move(parsed->scheme);
            entry.host = std::move(parsed->host);
            // Must be read before the port is moved out on the next line.
            entry.any_port = parsed->port == "*";
            if (!entry.any_port) entry.port = std::move(parsed->port);
        } else {
            // The literal is never empty, since empty items were skipped above; allows relies on
            // this to tell the two kinds of entry apart.
            entry.literal = std::string(item);
        }
        policy.entries_.push_back(std::move(entry));
    }
    return policy;
}

OriginPolicy OriginPolicy::from_config(const vesk_core::ConfigService& config) {
    const auto value = config.get_string(kAllowedOriginsSetting);
    return value ? from_list(*value) : OriginPolicy();
}

bool OriginPolicy::allows(std::optional<std::string_view> origin) const {
    if (!origin) return true;
    if (any_origin_) return true;
    const auto parsed = parse_origin(*origin);
    if (parsed && parsed->port == "*") return false;  // a wildcard is no real origin
    if (parsed && loopback_ && is_loopback(*parsed)) return true;
    for (const auto& entry : entries_) {
        if (!entry.literal.empty()) {
            // Literals are compared exactly, including case.
            if (entry.literal == *origin) return true;
            continue;
        }
        if (parsed && entry.scheme == parsed->scheme && entry.host == parsed->host &&
            (entry.any_port || entry.port == parsed->port)) {
            return true;
        }
    }
    return false;
}

}  // namespace vesk_server_plugins::handler::mcp::transport
