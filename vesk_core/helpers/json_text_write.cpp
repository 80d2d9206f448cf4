#include "vesk_core/helpers/json_text_write.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk_core::helpers {
namespace {

// Texts are scanned eight bytes at a time where they are plain: a word of ASCII bytes that
// are no control character, quote or backslash is copied as it stands.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

std::uint64_t word_at(const unsigned char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Non-zero when a byte of the word is zero (exact when it reports none).
constexpr std::uint64_t any_zero_byte(std::uint64_t word) { return (word - kOnes) & ~word & kHighs; }

constexpr bool ascii_word(std::uint64_t word) { return (word & kHighs) == 0; }

// No byte of the word is at or past 0x80, below 0x20, '"' or '\\'.
constexpr bool plain_word(std::uint64_t word) {
    return ((word & kHighs) | ((word - kOnes * 0x20) & ~word & kHighs) | any_zero_byte(word ^ (kOnes * '"')) |
            any_zero_byte(word ^ (kOnes * '\\'))) == 0;
}

// No byte of the word is '"' or '\\'.
constexpr bool unquoted_word(std::uint64_t word) {
    return (any_zero_byte(word ^ (kOnes * '"')) | any_zero_byte(word ^ (kOnes * '\\'))) == 0;
}

#if defined(__SSE2__)
// Long texts are scanned sixteen bytes at a time: one compare per kind of byte that needs
// an escape, and a bit mask that says where they are.
constexpr std::size_t kBlock = 16;

__m128i block_at(const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// Bit i set where byte i of the block is '"' or '\\'.
unsigned quote_mask(__m128i block) {
    const __m128i quotes = _mm_cmpeq_epi8(block, _mm_set1_epi8('"'));
    const __m128i backslashes = _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(quotes, backslashes)));
}

// Bit i set where byte i of the block needs an escape in a JSON string: below 0x20, '"' or
// '\\'. Bytes past 0x7F do not: the text was checked to be UTF-8 before.
unsigned escape_mask(__m128i block) {
    const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x1F)), block);
    return quote_mask(block) | static_cast<unsigned>(_mm_movemask_epi8(controls));
}
#endif

// The UTF-8 that nlohmann's decoder accepts: no overlong forms, no surrogates, nothing
// past U+10FFFF.
bool valid_utf8(const unsigned char* at, const unsigned char* end) {
    while (at < end) {
#if defined(__SSE2__)
        if (end - at >= static_cast<std::ptrdiff_t>(kBlock) && _mm_movemask_epi8(block_at(at)) == 0) {
            at += kBlock;
            continue;
        }
#endif
        if (end - at >= 8 && ascii_word(word_at(at))) {
            at += 8;
            continue;
        }
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - at) < length) return false;
        if (at[1] < low || at[1] > high) return false;
        for (std::size_t i = 2; i < length; ++i) {
            if (at[i] < 0x80 || at[i] > 0xBF) return false;
        }
        at += length;
    }
    return true;
}

void append_control_escape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        default: break;
    }
    const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
    out.append(escape, sizeof escape);
}

// `text` is valid UTF-8.
void append_utf8_string(std::string& out, std::string_view text) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    out.push_back('"');
    const unsigned char* run = begin;
    for (const unsigned char* at = begin; at < end; ++at) {
#if defined(__SSE2__)
        while (end - at >= static_cast<std::ptrdiff_t>(kBlock)) {
            const unsigned mask = escape_mask(block_at(at));
            if (mask != 0) {
                at += std::countr_zero(mask);
                break;
            }
            at += kBlock;
        }
#endif
        while (end - at >= 8 && plain_word(word_at(at))) at += 8;
        if (at == end) break;
        const unsigned char c = *at;
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(at - run));
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else {
            append_control_escape(out, c);
        }
        run = at + 1;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
    out.push_back('"');
}

void append_string(std::string& out, std::string_view text) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    if (!valid_utf8(begin, begin + text.size())) {
        out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    append_utf8_string(out, text);
}

template <class Number>
void append_integer(std::string& out, Number number) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, number);
    // By length, not by the pair of pointers: that form goes through std::string::replace.
    out.append(digits, static_cast<std::size_t>(written.ptr - digits));
}

}  // namespace

void append_json_text(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            const auto& members = value.get_ref<const Json::object_t&>();
            out.push_back('{');
            bool first = true;
            for (const auto& [key, member] : members) {
                if (!first) out.push_back(',');
                first = false;
                append_string(out, key);
                out.push_back(':');
                append_json_text(out, member);
            }
            out.push_back('}');
            return;
        }
        case Json::value_t::array: {
            const auto& items = value.get_ref<const Json::array_t&>();
            out.push_back('[');
            bool first = true;
            for (const auto& item : items) {
                if (!first) out.push_back(',');
                first = false;
                append_json_text(out, item);
            }
            out.push_back(']');
            return;
        }
        case Json::value_t::string: append_string(out, value.get_ref<const std::string&>()); return;
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Json::value_t::null: out += "null"; return;
        case Json::value_t::number_integer: append_integer(out, value.get<std::int64_t>()); return;
        case Json::value_t::number_unsigned: append_integer(out, value.get<std::uint64_t>()); return;
        default: out += value.dump(-1, ' ', false, Json::error_handler_t::replace); return;
    }
}

std::string json_text(const Json& value) {
    std::string out;
    append_json_text(out, value);
    return out;
}

void append_json_string(std::string& out, std::string_view text) { append_string(out, text); }

bool is_json_utf8(std::string_view text) noexcept {
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    return valid_utf8(begin, begin + text.size());
}

void append_json_utf8_string(std::string& out, std::string_view text) { append_utf8_string(out, text); }

std::size_t json_string_size(std::string_view text) noexcept {
    std::size_t size = text.size() + 2;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        size += (c == '"' || c == '\\') ? 1 : 0;
        if (c < 0x20) size += (c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r') ? 1 : 5;
    }
    return size;
}

#if defined(__SSE2__)
// Two passes over the text: the first counts the bytes to escape so the answer grows once
// to its final size, the second writes it by pointer, a block at a time where it is plain.
void append_json_text_escaped(std::string& out, std::string_view text) {
    const auto* src = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t escapes = 0;
    std::size_t i = 0;
    // Counted per byte lane (a match is -1, subtracted), the lanes summed before any can pass
    // 255: no popcount, which baseline x86-64 has only as a library call.
    while (i + kBlock <= size) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 255 && i + kBlock <= size; ++round, i += kBlock) {
            const __m128i block = block_at(src + i);
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, _mm_set1_epi8('"')));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, _mm_set1_epi8('\\')));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        escapes += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                   static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
    for (; i < size; ++i) escapes += (src[i] == '"' || src[i] == '\\') ? 1 : 0;
    const std::size_t start = out.size();
    out.resize(start + size + escapes);
    char* dst = out.data() + start;
    if (escapes == 0) {
        std::memcpy(dst, src, size);
        return;
    }
    // Sixteen bytes are stored at a time even where fewer are kept (the pointer moves on by
    // the kept ones only): at least as many bytes are still to be written as are left to
    // read, so a store of sixteen that are read from the text stays inside the string.
    // Compact JSON holds a quote every few bytes, so this, not the scan, is the cost.
    const auto store_run = [&](std::size_t from, std::size_t count) {
        if (from + kBlock <= size) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), block_at(src + from));
        } else {
            std::memcpy(dst, src + from, count);
        }
        dst += count;
    };
    for (i = 0; i + kBlock <= size; i += kBlock) {
        const __m128i block = block_at(src + i);
        unsigned mask = quote_mask(block);
        if (mask == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), block);
            dst += kBlock;
            continue;
        }
        std::size_t done = 0;
        while (mask != 0) {
            const auto at = static_cast<std::size_t>(std::countr_zero(mask));
            store_run(i + done, at - done);
            dst[0] = '\\';
            dst[1] = static_cast<char>(src[i + at]);
            dst += 2;
            done = at + 1;
            mask &= mask - 1;
        }
        store_run(i + done, kBlock - done);
    }
    for (; i < size; ++i) {
        if (src[i] == '"' || src[i] == '\\') *dst++ = '\\';
        *dst++ = static_cast<char>(src[i]);
    }
}
#else
void append_json_text_escaped(std::string& out, std::string_view text) {
    const char* run = text.data();
    const char* end = run + text.size();
    for (const char* at = run; at < end; ++at) {
        while (end - at >= 8 && unquoted_word(word_at(reinterpret_cast<const unsigned char*>(at)))) at += 8;
        if (at == end) break;
        if (*at != '"' && *at != '\\') continue;
        out.append(run, static_cast<std::size_t>(at - run));
        out.push_back('\\');
        out.push_back(*at);
        run = at + 1;
    }
    out.append(run, static_cast<std::size_t>(end - run));
}

#endif

}  // namespace vesk_core::helpers
