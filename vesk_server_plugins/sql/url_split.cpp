#include "vesk_server_plugins/sql/url_split.hpp"

#include <cctype>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json.hpp"

namespace vesk_server_plugins::sql {
namespace {

bool is_scheme_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Number of bytes a lead byte announces and the range its second byte must be in;
// 0 for a byte that cannot start a sequence.
struct Lead {
    int length;
    unsigned char low;
    unsigned char high;
};

Lead lead_of(unsigned char c) {
    if (c < 0x80) return {1, 0, 0};
    if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
    if (c == 0xE0) return {3, 0xA0, 0xBF};
    if (c == 0xED) return {3, 0x80, 0x9F};
    if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
    if (c == 0xF0) return {4, 0x90, 0xBF};
    if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
    if (c == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

std::optional<std::string> SplitUrl::hostname() const {
    if (host.empty()) return std::nullopt;
    return lower(host);
}

std::optional<int> SplitUrl::port() const {
    if (port_text.empty()) return std::nullopt;
    long value = 0;
    for (const char c : port_text) {
        if (c < '0' || c > '9') {
            throw vesk_core::ValueError("Port could not be cast to integer value as '" + port_text + "'");
        }
        value = value * 10 + (c - '0');
        if (value > 65535) break;
    }
    if (value > 65535) throw vesk_core::ValueError("Port out of range 0-65535");
    return static_cast<int>(value);
}

SplitUrl split_url(std::string_view input) {
    std::string text;
    text.reserve(input.size());
    for (const char c : input) {
        if (c != '\t' && c != '\r' && c != '\n') text.push_back(c);
    }

    SplitUrl url;
    std::string_view rest(text);
    if (const auto colon = rest.find(':'); colon != std::string_view::npos && colon > 0 &&
                                           std::isalpha(static_cast<unsigned char>(rest[0])) != 0) {
        bool valid = true;
        for (std::size_t i = 0; i < colon; ++i) valid = valid && is_scheme_char(rest[i]);
        if (valid) {
            url.scheme = lower(rest.substr(0, colon));
            rest.remove_prefix(colon + 1);
        }
    }

    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto end = rest.find_first_of("/?#");
        url.authority = std::string(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        const bool open = url.authority.find('[') != std::string::npos;
        const bool close = url.authority.find(']') != std::string::npos;
        if (open != close) throw vesk_core::ValueError("Invalid IPv6 URL");
    }

    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    url.path = std::string(rest);

    std::string_view host_part(url.authority);
    if (const auto at = url.authority.rfind('@'); at != std::string::npos) {
        const std::string_view user_info = std::string_view(url.authority).substr(0, at);
        host_part = std::string_view(url.authority).substr(at + 1);
        const auto colon = user_info.find(':');
        url.username = std::string(user_info.substr(0, colon));
        if (colon != std::string_view::npos) url.password = std::string(user_info.substr(colon + 1));
    }
    if (const auto open = host_part.find('['); open != std::string_view::npos) {
        const std::string_view bracketed = host_part.substr(open + 1);
        const auto close = bracketed.find(']');
        url.host = std::string(bracketed.substr(0, close));
        if (close != std::string_view::npos) {
            const std::string_view after = bracketed.substr(close + 1);
            if (const auto colon = after.find(':'); colon != std::string_view::npos) {
                url.port_text = std::string(after.substr(colon + 1));
            }
        }
    } else {
        const auto colon = host_part.find(':');
        url.host = std::string(host_part.substr(0, colon));
        if (colon != std::string_view::npos) url.port_text = std::string(host_part.substr(colon + 1));
    }
    return url;
}

std::string percent_decode(std::string_view text) {
    if (text.find('%') == std::string_view::npos) return to_valid_utf8(text);
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return to_valid_utf8(bytes);
}

std::string to_valid_utf8(std::string_view bytes) {
    if (vesk_core::helpers::is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const Lead lead = lead_of(c);
        if (lead.length == 1) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (lead.length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // Take continuation bytes while they fit; a sequence cut short is one replacement.
        std::size_t taken = 1;
        while (taken < static_cast<std::size_t>(lead.length) && i + taken < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[i + taken]);
            const unsigned char low = taken == 1 ? lead.low : 0x80;
            const unsigned char high = taken == 1 ? lead.high : 0xBF;
            if (next < low || next > high) break;
            ++taken;
        }
        if (taken == static_cast<std::size_t>(lead.length)) {
            out.append(bytes.substr(i, taken));
        } else {
            out += kReplacement;
        }
        i += taken;
    }
    return out;
}

}  // namespace vesk_server_plugins::sql
