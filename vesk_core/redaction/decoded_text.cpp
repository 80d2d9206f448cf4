/*
 * Turns percent, JSON and HTML escapes into plain bytes and keeps, for each byte, the offset in
 * the original text where its escape began. `decoded` does the work for both `of` and `again`: it
 * finds the first escape, copies what precedes it, then decodes escapes and copies the stretches
 * between them. The escape readers share one result, ReadEscape, whose zero length leaves the text
 * as written. Origin translates positions of the current round into original ones, so a decoded
 * text can be decoded again, and source_of turns a match back into an original span.
 */
#include "vesk_core/redaction/decoded_text.hpp"

#include <array>
#include <cstring>
#include <limits>

namespace vesk_core::redaction {
namespace {

// One escape read: how many characters it takes and the bytes it stands for.
struct ReadEscape {
    std::size_t length = 0;  // 0: no escape here
    // Four bytes hold the longest UTF-8 sequence, the widest result of the readers below.
    std::array<char, 4> bytes{};
    std::size_t count = 0;
};

int escape_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of the `digits` hex digits at `at`, or none.
std::optional<std::uint32_t> escape_hex_number(std::string_view text, std::size_t at, std::size_t digits) {
    // Checked before any character is read, so callers need not test the length: for a "%" that
    // ends the text, `at` equals the size and the result is none.
    if (at + digits > text.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        const int digit = escape_hex_digit(text[i]);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

ReadEscape escape_of_bytes(std::size_t length, std::string_view bytes) {
    ReadEscape read;
    read.length = length;
    read.count = bytes.size();
    // `bytes` must fit the four-byte array; the longest passed in this code is the two-byte
    // no-break space.
    std::memcpy(read.bytes.data(), bytes.data(), bytes.size());
    return read;
}

// A code point as UTF-8; none for a surrogate, zero or a value past Unicode's last.
ReadEscape escape_of_code_point(std::size_t length, std::uint32_t code) {
    ReadEscape read;
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return read;
    read.length = length;
    auto& out = read.bytes;
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        read.count = 1;
    } else if (code < 0x800) {
        // U+00E9 gives 0xC0 | 3 = 0xC3 here and 0x80 | 0x29 = 0xA9 in the next byte.
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        read.count = 2;
    } else if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        read.count = 3;
    } else {
        out[0] = static_cast<char>(0xF0 | (code >> 18));
        out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (code & 0x3F));
        read.count = 4;
    }
    return read;
}

ReadEscape percent_escape_at(std::string_view text, std::size_t at) {
    const auto value = escape_hex_number(text, at + 1, 2);
    if (!value) return {};
    const char byte = static_cast<char>(*value);
    // The explicit size of one keeps %00 as a single zero byte. The byte is not checked as UTF-8:
    // %C3%A9 is read as two escapes, each with an origin of its own.
    return escape_of_bytes(3, std::string_view(&byte, 1));
}

ReadEscape json_escape_at(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size()) return {};
    switch (text[at + 1]) {
        case '"': return escape_of_bytes(2, "\"");
        case '\\': return escape_of_bytes(2, "\\");
        case '/': return escape_of_bytes(2, "/");
        case 'b': return escape_of_bytes(2, "\b");
        case 'f': return escape_of_bytes(2, "\f");
        case 'n': return escape_of_bytes(2, "\n");
        case 'r': return escape_of_bytes(2, "\r");
        case 't': return escape_of_bytes(2, "\t");
        case 'u': break;
        default: return {};
    }
    const auto unit = escape_hex_number(text, at + 2, 4);
    if (!unit) return {};
    // A low surrogate with no high one before it also goes this way, and escape_of_code_point
    // refuses it.
    if (*unit < 0xD800 || *unit > 0xDBFF) return escape_of_code_point(6, *unit);
    // A high surrogate stands for a character only with the low one after it.
    if (at + 7 >= text.size() || text[at + 6] != '\\' || text[at + 7] != 'u') return {};
    const auto low = escape_hex_number(text, at + 8, 4);
    if (!low || *low < 0xDC00 || *low > 0xDFFF) return {};
    return escape_of_code_point(12, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
}

struct NamedReference {
    std::string_view name;
    std::string_view bytes;
};

// HTML's names for the ASCII punctuation, tab, line feed and no-break space (the longer
// aliases, wider than DecodedText::kWidestEscape, left out).
constexpr NamedReference kNamedReferences[] = {
    {"excl", "!"},     {"quot", "\""},   {"QUOT", "\""},      {"num", "#"},         {"dollar", "$"},
    {"percnt", "%"},   {"amp", "&"},     {"AMP", "&"},        {"apos", "'"},        {"lpar", "("},
    {"rpar", ")"},     {"ast", "*"},     {"midast", "*"},     {"plus", "+"},        {"comma", ","},
    {"period", "."},   {"sol", "/"},     {"colon", ":"},      {"semi", ";"},        {"lt", "<"},
    {"LT", "<"},       {"equals", "="},  {"gt", ">"},         {"GT", ">"},          {"quest", "?"},
    {"commat", "@"},   {"lsqb", "["},    {"lbrack", "["},     {"bsol", "\\"},       {"rsqb", "]"},
    {"rbrack", "]"},   {"Hat", "^"},     {"lowbar", "_"},     {"UnderBar", "_"},    {"grave", "`"},
    {"lcub", "{"},     {"lbrace", "{"},  {"verbar", "|"},     {"vert", "|"},        {"VerticalLine", "|"},
    {"rcub", "}"},     {"rbrace", "}"},  {"nbsp", "\xC2\xA0"}, {"Tab", "\t"},       {"NewLine", "\n"},
};
// The length of VerticalLine, which with its "&" and ";" takes 14 characters, within
// DecodedText::kWidestEscape. A longer name added to the table is found only if this grows with
// it.
constexpr std::size_t kLongestReferenceName = 12;

ReadEscape html_reference_at(std::string_view text, std::size_t at, bool loose_spaces) {
    if (at + 1 >= text.size()) return {};
    if (text[at + 1] == '#') {
        const bool hex = at + 2 < text.size() && (text[at + 2] == 'x' || text[at + 2] == 'X');
        const std::size_t digits_at = at + (hex ? 3 : 2);
        const std::size_t most_digits = hex ? 6 : 7;  // U+10FFFF
        std::uint32_t code = 0;
        std::size_t end = digits_at;
        // Reads up to one digit more than allowed, so that a number too long is noticed and
        // refused below. Even then `code` cannot overflow: eight decimal or seven hex digits fit
        // in 32 bits.
        for (; end < text.size() && end - digits_at <= most_digits; ++end) {
            const int digit = hex ? escape_hex_digit(text[end]) : (text[end] >= '0' && text[end] <= '9' ? text[end] - '0' : -1);
            if (digit < 0) break;
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        }
        if (end == digits_at || end - digits_at > most_digits || end >= text.size() || text[end] != ';') return {};
        // For &#65; digits_at is at + 2 and end is at + 4, so the length, semicolon included, is
        // 5.
        return escape_of_code_point(end + 1 - at, code);
    }
    std::size_t end = at + 1;
    while (end < text.size() && end - at <= kLongestReferenceName &&
           ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z'))) {
        ++end;
    }
    // A reference without its semicolon is left as written. A name longer than
    // kLongestReferenceName fails here too, since the loop then stops on a letter.
    if (end >= text.size() || text[end] != ';') return {};
    const std::string_view name = text.substr(at + 1, end - at - 1);
    for (const auto& reference : kNamedReferences) {
        if (reference.name != name) continue;
        // A page that keeps a text's spaces writes them as no-break spaces.
        return escape_of_bytes(end + 1 - at, loose_spaces && name == "nbsp" ? " " : reference.bytes);
    }
    return {};
}

ReadEscape escape_at(std::string_view text, std::size_t at, bool loose_spaces) {
    switch (text[at]) {
        case '%': return percent_escape_at(text, at);
        case '\\': return json_escape_at(text, at);
        case '&': return html_reference_at(text, at, loose_spaces);
        case '+': return loose_spaces ? escape_of_bytes(1, " ") : ReadEscape{};
        default: return {};
    }
}

// Must accept the same characters as the switch in escape_at: `decoded` uses it to end a plain
// stretch, so an introducer left out here could be copied over without its escape being read.
// first_escape keeps a list of the same characters.
bool may_begin_escape(char c, bool loose_spaces) noexcept {
    return c == '%' || c == '\\' || c == '&' || (c == '+' && loose_spaces);
}

// Where the text being decoded stands in the original: `from` maps each of its bytes, or
// none for the original itself.
struct Origin {
    const std::uint32_t* from;
    std::size_t size;  // of the text being decoded
    std::size_t original_size;

    std::uint32_t at(std::size_t i) const noexcept { return from ? from[i] : static_cast<std::uint32_t>(i); }
    // An escape that ends the text has no byte after it, so its span runs to the end of the
    // original.
    std::size_t end_of(std::size_t i) const noexcept { return i < size ? at(i) : original_size; }
};

// The escape at `at`, if it comes from no wider a span of the original than allowed.
ReadEscape decodable_at(std::string_view text, std::size_t at, const Origin& origin, bool loose_spaces) {
    const ReadEscape read = escape_at(text, at, loose_spaces);
    if (read.length == 0 || origin.end_of(at + read.length) - origin.at(at) > DecodedText::kWidestEscape) return {};
    return read;
}

// The first escape of `text`, found by the characters that may begin one, or npos. Most
// texts hold none: this reads them without copying.
std::size_t first_escape(std::string_view text, const Origin& origin, bool loose_spaces) {
    // Shrinks to the earliest escape found so far, so each later introducer is searched for only
    // in front of it. If it is still the text's size at the end, there was no escape.
    std::size_t first = text.size();
    for (const char introducer : {'%', '\\', '&', '+'}) {
        if (introducer == '+' && !loose_spaces) continue;
        std::size_t at = 0;
        while (at < first) {
            const void* found = std::memchr(text.data() + at, introducer, first - at);
            if (found == nullptr) break;
            at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
            if (decodable_at(text, at, origin, loose_spaces).length > 0) {
                first = at;
                break;
            }
            // An introducer that begins no escape, as the "%" in "100% sure", is stepped over and
            // the search goes on.
            ++at;
        }
    }
    return first == text.size() ? std::string_view::npos : first;
}

}  // namespace

std::optional<DecodedText> DecodedText::of(std::string_view text, bool loose_spaces) {
    return decoded(text, nullptr, text.size(), loose_spaces);
}

std::optional<DecodedText> DecodedText::again() const {
    // A DecodedText is built only after an escape was found, and an escape yields at least one
    // byte, so from_.data() is not null and `decoded` does not take these bytes for the original.
    // The result owns its bytes and does not refer to this object.
    return decoded(bytes_, from_.data(), original_size_, loose_spaces_);
}

std::optional<DecodedText> DecodedText::decoded(std::string_view text, const std::uint32_t* from,
                                                std::size_t original_size, bool loose_spaces) {
    // Origins are kept in 32 bits. Later rounds pass on the same original_size, so the limit
    // covers them too.
    if (original_size >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    const Origin origin{from, text.size(), original_size};
    const std::size_t first = first_escape(text, origin, loose_spaces);
    if (first == std::string_view::npos) return std::nullopt;
    std::string bytes;
    // No escape yields more bytes than it has characters, so this room is enough for the whole
    // result.
    bytes.reserve(text.size());
    std::vector<std::uint32_t> came_from;
    came_from.reserve(text.size());
    const auto copy = [&](std::size_t begin, std::size_t end) {
        bytes.append(text.substr(begin, end - begin));
        for (std::size_t i = begin; i < end; ++i) came_from.push_back(origin.at(i));
    };
    copy(0, first);
    for (std::size_t at = first; at < text.size();) {
        const ReadEscape read = decodable_at(text, at, origin, loose_spaces);
        if (read.length > 0) {
            bytes.append(read.bytes.data(), read.count);
            // Every byte of one escape gets the same origin, the position of its first character;
            // source_of tells the bytes of one escape by that equality.
            came_from.insert(came_from.end(), read.count, origin.at(at));
            at += read.length;
            continue;
        }
        // What lies before the next character that may begin an escape is copied as it is.
        std::size_t next = at + 1;
        while (next < text.size() && !may_begin_escape(text[next], loose_spaces)) ++next;
        // Starts at `at` itself, so an introducer that begins no escape is copied as plain text,
        // and the loop moves on by at least one character.
        copy(at, next);
        at = next;
    }
    return DecodedText(std::move(bytes), std::move(came_from), original_size, loose_spaces);
}

std::pair<std::size_t, std::size_t> DecodedText::source_of(std::size_t begin, std::size_t end) const noexcept {
    // A match that ends inside the bytes of one escape hides the whole escape.
    while (end < from_.size() && from_[end] == from_[end - 1]) ++end;
    return {from_[begin], end < from_.size() ? from_[end] : original_size_};
}

}  // namespace vesk_core::redaction
