/*
 * Gives database values their JSON form, mostly from text and without throwing on text that does
 * not parse: such a value is returned as a string. Numbers become JSON numbers only when the whole
 * text is consumed and fits the type, and timestamps are rewritten in place, not parsed into a
 * date.
 */
#include "vesk_server_plugins/sql/database/value_forms.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_server_plugins/sql/url_split.hpp"

namespace vesk_server_plugins::sql::database {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "+02" -> "+02:00"; "+05:30" and "+00:53:28" stay.
std::string normalized_offset(std::string_view offset) {
    std::string out(offset);
    if (out.size() == 3) out += ":00";
    return out;
}

// Splits a trailing " BC" off, so the rest can be rewritten and the era put back.
std::string_view without_era(std::string_view text, std::string_view& era) {
    if (text.size() > 3 && text.substr(text.size() - 3) == " BC") {
        era = text.substr(text.size() - 3);
        return text.substr(0, text.size() - 3);
    }
    era = {};
    return text;
}

std::string with_normalized_offset(std::string_view text, std::size_t search_from) {
    const auto sign = text.find_first_of("+-", search_from);
    if (sign == std::string_view::npos) return std::string(text);
    return std::string(text.substr(0, sign)) + normalized_offset(text.substr(sign));
}

}  // namespace

Json text_value(std::string_view text) { return Json(to_valid_utf8(text)); }

Json bytes_value(std::string_view bytes) { return Json(vesk_core::crypto::base64_encode(bytes)); }

Json integer_value(std::string_view text) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // Non-negative text is read as unsigned to cover the full 64-bit range: 9223372036854775807 is
    // stored signed, 9223372036854775808 unsigned, and 18446744073709551616 overflows and stays
    // text. Empty text takes the other branch, fails there and comes back as an empty string.
    if (!text.empty() && text.front() != '-') {
        std::uint64_t value = 0;
        const auto [ptr, ec] = std::from_chars(begin, end, value);
        if (ec == std::errc() && ptr == end) {
            if (value <= static_cast<std::uint64_t>(INT64_MAX)) return Json(static_cast<std::int64_t>(value));
            return Json(value);
        }
    } else {
        std::int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(begin, end, value);
        if (ec == std::errc() && ptr == end) return Json(value);
    }
    return text_value(text);
}

// JSON has no literal for NaN or the infinities, so they are written as strings.
Json float_value(double value) {
    if (std::isnan(value)) return Json("NaN");
    if (std::isinf(value)) return Json(value > 0 ? "Infinity" : "-Infinity");
    return Json(value);
}

Json float_value(std::string_view text) {
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && ptr == text.data() + text.size()) return float_value(value);
    if (text == "NaN" || text == "nan") return Json("NaN");
    if (text == "Infinity" || text == "inf") return Json("Infinity");
    if (text == "-Infinity" || text == "-inf") return Json("-Infinity");
    return text_value(text);
}

Json json_document_value(std::string_view text) {
    // The last argument turns parse exceptions off; bad input then yields a discarded value, which
    // is tested below.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return text_value(text);
    return parsed;
}

// With a zone, "0044-03-15 12:00:00+00 BC" becomes "0044-03-15T12:00:00+00:00 BC". The era comes
// off first, since an offset is completed only when it is exactly three characters long. Text that
// starts with no digit, such as "infinity", is left alone.
Json timestamp_value(std::string_view input, bool with_zone) {
    if (input.empty() || !is_digit(input.front())) return text_value(input);
    std::string_view era;
    const std::string_view text = without_era(input, era);
    std::string out(text);
    const auto space = out.find(' ');
    if (space == std::string::npos) return text_value(input);
    out[space] = 'T';
    // The search starts after the space, or the hyphens of the date would be taken for the sign of
    // the offset.
    if (with_zone) out = with_normalized_offset(out, space + 1);
    out += era;
    return Json(std::move(out));
}

Json time_with_zone_value(std::string_view text) {
    if (text.empty() || !is_digit(text.front())) return text_value(text);
    return Json(with_normalized_offset(text, 1));
}

Json bits_value(std::string_view bytes, unsigned long bit_count) {
    std::string out;
    out.reserve(bit_count);
    // MySQL sends BIT(n) right-aligned in whole bytes: skip the unused leading bits.
    const unsigned long total = static_cast<unsigned long>(bytes.size()) * 8;
    // For BIT(10) holding 5, the bytes 00 05 make 16 bits; the first 6 are skipped and the result
    // is "0000000101".
    const unsigned long skip = total > bit_count ? total - bit_count : 0;
    for (unsigned long bit = skip; bit < total; ++bit) {
        const auto byte = static_cast<unsigned char>(bytes[bit / 8]);
        out.push_back(((byte >> (7 - bit % 8)) & 1U) != 0 ? '1' : '0');
    }
    return Json(std::move(out));
}

}  // namespace vesk_server_plugins::sql::database
