#include "vesk_server_plugins/common/content_disposition.hpp"

#include <cstdint>

#include "vesk_core/http_client/http_client.hpp"

namespace vesk_server_plugins::common {
namespace {

// Its unreserved characters are attr-chars of RFC 8187, so its output is a valid
// extended value.
using vesk_core::http_client::url_encode;

bool is_control_byte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The length of the well-formed UTF-8 sequence at text[at], or 0 when there is none.
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, point = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, point = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, point = lead & 0x07;
    else return 0;
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        point = (point << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates are not UTF-8.
    if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF)) ||
        (point >= 0xD800 && point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string attachment_disposition(std::string_view file_name) {
    std::string fallback;  // the quoted-string's content, escapes included
    std::string extended;  // the exact name, percent-encoded
    bool beyond_ascii = false;
    for (std::size_t at = 0; at < file_name.size();) {
        const auto c = static_cast<unsigned char>(file_name[at]);
        if (c < 0x80) {
            ++at;
            if (is_control_byte(c)) continue;
            if (c == '"' || c == '\\') fallback.push_back('\\');
            fallback.push_back(static_cast<char>(c));
            extended += url_encode(std::string(1, static_cast<char>(c)));
            continue;
        }
        beyond_ascii = true;
        const std::size_t length = utf8_sequence(file_name, at);
        fallback.push_back('_');
        extended += url_encode(length == 0 ? std::string("\xEF\xBF\xBD") : std::string(file_name.substr(at, length)));
        at += length == 0 ? 1 : length;
    }
    if (fallback.empty()) return "attachment; filename=\"file\"";
    std::string out = "attachment; filename=\"" + fallback + "\"";
    if (beyond_ascii) out += "; filename*=UTF-8''" + extended;
    return out;
}

}  // namespace vesk_server_plugins::common
