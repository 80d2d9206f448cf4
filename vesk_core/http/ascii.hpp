#pragma once
// ASCII case rules of HTTP names (methods, header names, tokens); the comparison and the
// lower case of a character are the text helpers'.
#include <string>
#include <string_view>

#include "vesk_core/helpers/text.hpp"

namespace vesk_core::http {

using helpers::ascii_lower;
using helpers::iequals;

inline char ascii_upper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

// A token of RFC 9110 (5.6.2): what a header name or a method must be. '_' is a token
// character; blanks, controls, ':' and non-ASCII bytes are not.
inline bool is_token_char(char c) noexcept {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~': return true;
        default: return false;
    }
}

inline bool is_token(std::string_view text) noexcept {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!is_token_char(c)) return false;
    }
    return true;
}

// Whether text may stand as a header field value (RFC 9110 5.5): visible bytes, blanks
// and tabs; no CR, LF, NUL or other control, which would end or split the field.
inline bool is_field_value(std::string_view text) noexcept {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != '\t' && (c < 0x20 || c == 0x7F)) return false;
    }
    return true;
}

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

}  // namespace vesk_core::http
