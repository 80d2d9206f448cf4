/*
 * Turns bytes into base64 or hex text and back; the lookup tables, built on first use, are the one
 * thing kept between calls. The base64 encoders share one routine that takes the alphabet and the
 * padding as arguments. The strict base64 decoders differ in how they check and strip the padding,
 * then hand the bare digits to one shared decoder that refuses whatever its table lacks. The
 * lenient decoder runs a loop of its own, because it has to skip characters and stop at a closed
 * group. Malformed text comes back as an empty optional.
 */
#include "vesk_core/crypto/encoding.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>

namespace vesk_core::crypto {
namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::string_view bytes, const char* alphabet, bool pad) {
    const std::size_t whole = bytes.size() / 3;
    const std::size_t rest = bytes.size() - whole * 3;
    // A rest of one or two bytes needs one digit more than it has bytes. Five bytes give one whole
    // group and a rest of two: 4 + 4 = 8 characters padded, 4 + 3 = 7 without. The code below
    // writes through a raw pointer, so this size must match what it writes exactly.
    std::string out(whole * 4 + (rest == 0 ? 0 : pad ? 4 : rest + 1), '\0');
    // Written in place: mail bodies and attachments run to megabytes.
    char* to = out.data();
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < whole; ++i, from += 3, to += 4) {
        const std::uint32_t n = (std::uint32_t(from[0]) << 16) | (std::uint32_t(from[1]) << 8) | from[2];
        to[0] = alphabet[(n >> 18) & 63];
        to[1] = alphabet[(n >> 12) & 63];
        to[2] = alphabet[(n >> 6) & 63];
        to[3] = alphabet[n & 63];
    }
    if (rest > 0) {
        // Absent bytes count as zero, which leaves the unused low bits of the last digit zero, as
        // decode demands. "M" (0x4D) gives the digits 19 and 16, so "TQ==" with padding.
        std::uint32_t n = std::uint32_t(from[0]) << 16;
        if (rest == 2) n |= std::uint32_t(from[1]) << 8;
        *to++ = alphabet[(n >> 18) & 63];
        *to++ = alphabet[(n >> 12) & 63];
        if (rest == 2) *to++ = alphabet[(n >> 6) & 63];
        if (pad) {
            *to++ = '=';
            if (rest == 1) *to++ = '=';
        }
    }
    return out;
}

std::array<int, 256> table(const char* alphabet) {
    std::array<int, 256> values{};
    values.fill(-1);
    // The cast keeps the index from being negative where char is signed. Every other entry stays
    // -1, "=" included.
    for (int i = 0; i < 64; ++i) values[std::uint8_t(alphabet[i])] = i;
    return values;
}

// Decodes unpadded groups; `text` holds no padding. A final group of one character, or
// leftover bits that are not zero, make the text invalid (non-canonical).
std::optional<std::string> decode(std::string_view text, const std::array<int, 256>& values) {
    // A lone last digit carries six bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const int v = values[std::uint8_t(c)];
        if (v < 0) return std::nullopt;
        // The buffer is never cleared: spent bits move up and fall off the unsigned top, and only
        // the lowest `bits` bits, twelve at most, are still to be used.
        buffer = (buffer << 6) | std::uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((buffer >> bits) & 0xFF);
        }
    }
    // Refusing stray bits leaves one accepted last digit for given bytes: "TQ" ends in four zero
    // bits and reads as "M", while "TR" ends in 0001 and is refused.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes) { return encode(bytes, kStandard, true); }

std::string base64_encode_mime_lines(std::string_view bytes) {
    const std::string flat = encode(bytes, kStandard, true);
    std::string out;
    // One line feed for each started line, so the division rounds up: 80 characters make (80 + 75)
    // / 76 = 2 lines and 82 characters. Empty input makes no line at all.
    out.resize(flat.size() + (flat.size() + 75) / 76);
    char* to = out.data();
    for (std::size_t at = 0; at < flat.size(); at += 76) {
        const std::size_t take = std::min<std::size_t>(76, flat.size() - at);
        std::memcpy(to, flat.data() + at, take);
        to += take;
        *to++ = '\n';
    }
    return out;
}
std::string base64url_encode(std::string_view bytes) { return encode(bytes, kUrlSafe, false); }

std::optional<std::string> base64_decode(std::string_view text) {
    static const auto values = table(kStandard);
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    // At most two "=" have been taken off. One left over, as in "A===", is not in the table, so
    // decode refuses the text.
    return decode(text.substr(0, text.size() - padding), values);
}

std::optional<std::string> base64url_decode(std::string_view text) {
    static const auto values = table(kUrlSafe);
    // Only whole groups can carry complete padding. At another length the "=" stays and is
    // refused: "TQ" and "TQ==" pass, "TQ=" does not.
    if (text.size() % 4 == 0) {
        std::size_t padding = 0;
        while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
        text = text.substr(0, text.size() - padding);
    }
    return decode(text, values);
}

std::string base64url_encode_padded(std::string_view bytes) { return encode(bytes, kUrlSafe, true); }

std::optional<std::string> base64url_decode_padded(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // Padding only at the end, at most two characters.
    const auto first_pad = text.find('=');
    if (first_pad != std::string_view::npos) {
        if (text.size() - first_pad > 2) return std::nullopt;
        for (std::size_t i = first_pad; i < text.size(); ++i)
            if (text[i] != '=') return std::nullopt;
    }
    static const auto values = table(kUrlSafe);
    // Without padding `first_pad` is npos, and substr then takes the whole text.
    return decode(text.substr(0, first_pad), values);
}

std::optional<std::string> base64url_decode_lenient(std::string_view text) {
    static const auto values = [] {
        // A table of its own, so that the two added characters do not become valid for the strict
        // decoders.
        auto t = table(kUrlSafe);
        t[std::uint8_t('+')] = 62;
        t[std::uint8_t('/')] = 63;
        return t;
    }();
    // Text outside ASCII is no base64 at all, wherever it stands.
    for (const char c : text) {
        // Checked over the whole text beforehand, since the loop below skips what the table lacks
        // and may stop early, and would let such a byte pass.
        if (std::uint8_t(c) >= 0x80) return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    int group[4];
    int filled = 0;
    int padding = 0;
    for (const char c : text) {
        if (c == '=') {
            // Padding may only close a group that already holds two or three digits.
            if (filled + padding < 2) return std::nullopt;
            ++padding;
            // The group is closed, by three digits and one "=" or by two and two.
            if (filled + padding == 4) break;
            continue;
        }
        const int v = values[std::uint8_t(c)];
        // Skipping comes before the padding test, so a line break between two "=" does no harm:
        // "TQ=\n=" still reads as "M".
        if (v < 0) continue;
        if (padding > 0) return std::nullopt;  // a digit after "=" inside one group
        group[filled++] = v;
        if (filled == 4) {
            const std::uint32_t n = (std::uint32_t(group[0]) << 18) | (std::uint32_t(group[1]) << 12) |
                                    (std::uint32_t(group[2]) << 6) | std::uint32_t(group[3]);
            out += char((n >> 16) & 0xFF);
            out += char((n >> 8) & 0xFF);
            out += char(n & 0xFF);
            filled = 0;
        }
    }
    // The text ended between groups. One that is empty, or holds nothing but skipped characters,
    // gives an empty string and not none.
    if (filled == 0 && padding == 0) return out;
    // Past this test two or three digits are held, since padding cannot start on fewer, so the
    // first two slots of `group` are set. "TQ" without its padding is refused here.
    if (filled + padding != 4) return std::nullopt;
    std::uint32_t n = (std::uint32_t(group[0]) << 18) | (std::uint32_t(group[1]) << 12);
    if (filled == 3) n |= std::uint32_t(group[2]) << 6;
    out += char((n >> 16) & 0xFF);
    if (filled == 3) out += char((n >> 8) & 0xFF);
    return out;
}

std::string hex_encode(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Sized once and written by index: every request hashes its caller's key and token.
    std::string out(bytes.size() * 2, '\0');
    std::size_t at = 0;
    for (const char c : bytes) {
        // The cast keeps bytes from 0x80 up from giving a negative index; 0xAF becomes "af".
        out[at++] = kDigits[std::uint8_t(c) >> 4];
        out[at++] = kDigits[std::uint8_t(c) & 15];
    }
    return out;
}

std::optional<std::string> hex_decode(std::string_view text) {
    // An even length also guarantees that `i + 1` below stays inside the text. Empty text decodes
    // to an empty string.
    if (text.size() % 2 != 0) return std::nullopt;
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // Both digits are known to be valid here, so the sum lies in 0 to 255: "4d" gives 4 * 16 +
        // 13 = 77.
        out += char(high * 16 + low);
    }
    return out;
}

}  // namespace vesk_core::crypto
