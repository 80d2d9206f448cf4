/*
 * Turns PostgreSQL result text into JSON in two steps: a column's type id is first mapped to a
 * kind and an array flag, then each value is read with that pair. Single values go through one
 * switch onto the shared value forms. Arrays go through a small recursive reader that hands its
 * non-null elements to the same switch, so an element reads just as a plain column of its kind
 * would. An array or a byte string that cannot be decoded comes out as a JSON string, not as an
 * error.
 */
#include "vesk_server_plugins/sql/database/postgres_values.hpp"

#include <string>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_server_plugins/sql/database/value_forms.hpp"

namespace vesk_server_plugins::sql::database {
namespace {

using vesk_core::Json;

Json scalar(PgKind kind, std::string_view text) {
    switch (kind) {
        case PgKind::boolean:
            return Json(text == "t" || text == "true");
        case PgKind::integer:
            return integer_value(text);
        case PgKind::floating:
            return float_value(text);
        case PgKind::json:
            return json_document_value(text);
        case PgKind::bytes: {
            // bytea_output = hex: "\x" and two hex digits per byte.
            if (text.substr(0, 2) == "\\x") {
                // A failed decode falls through to the plain text below, so the value still
                // reaches the caller.
                if (const auto bytes = vesk_core::crypto::hex_decode(text.substr(2))) return bytes_value(*bytes);
            }
            return text_value(text);
        }
        case PgKind::date_time:
            return timestamp_value(text, false);
        case PgKind::date_time_zone:
            return timestamp_value(text, true);
        case PgKind::time_zone:
            return time_with_zone_value(text);
        // Kept as a string on purpose: "12.30" keeps its digits and its scale, which a JSON number
        // read as a double could lose.
        case PgKind::numeric:
        case PgKind::text:
            break;
    }
    return text_value(text);
}

// The array text form: {a,"b c",NULL,{1,2}}, optionally after "[1:2]=" bounds.
class ArrayReader {
public:
    ArrayReader(std::string_view text, PgKind element) : text_(text), element_(element) {}

    // The bounds prefix is skipped and its numbers are dropped, so "[0:1]={7,8}" gives [7,8].
    // After a failure the partly built list is thrown away and the whole input, bounds included,
    // is returned as one string.
    Json read() {
        if (!text_.empty() && text_.front() == '[') {
            const auto equals = text_.find('=');
            if (equals == std::string_view::npos) return text_value(text_);
            i_ = equals + 1;
        }
        Json out = list();
        return failed_ ? text_value(text_) : out;
    }

private:
    // Reads one brace level and calls itself through element() for nested ones. The cursor and
    // failed_ are shared by all levels, so a failure deep inside also ends the loops of the outer
    // lists.
    Json list() {
        Json out = Json::array();
        if (!expect('{')) return out;
        if (peek() == '}') {
            ++i_;
            return out;
        }
        while (!failed_) {
            out.push_back(element());
            if (peek() == ',') {
                ++i_;
            } else if (peek() == '}') {
                ++i_;
                break;
            } else {
                // Also reached at the end of the input, where peek() gives '\0'; this is what
                // stops the loop on a text with no closing brace.
                failed_ = true;
            }
        }
        return out;
    }

    Json element() {
        if (peek() == '{') return list();
        if (peek() == '"') {
            std::string value;
            ++i_;
            while (i_ < text_.size() && text_[i_] != '"') {
                // Drops the backslash and takes the next character as it stands, so an escaped
                // quote does not end the element. For a bytea array, {"\\x4142"} unescapes to
                // \x4142, which scalar() decodes to the two bytes "AB" and returns as "QUI=".
                if (text_[i_] == '\\' && i_ + 1 < text_.size()) ++i_;
                value.push_back(text_[i_++]);
            }
            if (!expect('"')) return nullptr;
            return scalar(element_, value);
        }
        const std::size_t start = i_;
        while (i_ < text_.size() && text_[i_] != ',' && text_[i_] != '}') ++i_;
        const std::string_view raw = text_.substr(start, i_ - start);
        // Tested only on unquoted elements: NULL is a null, while "NULL" in quotes took the branch
        // above and stays a string.
        if (raw == "NULL") return nullptr;
        return scalar(element_, raw);
    }

    char peek() const { return i_ < text_.size() ? text_[i_] : '\0'; }

    bool expect(char c) {
        if (peek() != c) {
            failed_ = true;
            return false;
        }
        ++i_;
        return true;
    }

    std::string_view text_;
    PgKind element_;
    std::size_t i_ = 0;
    bool failed_ = false;
};

}  // namespace

PgColumnType pg_column_type(unsigned int oid) {
    switch (oid) {
        case 16: return {PgKind::boolean, false};                 // bool
        case 20: case 21: case 23: case 26: case 28: case 29:     // int8 int2 int4 oid xid cid
            return {PgKind::integer, false};
        case 700: case 701: return {PgKind::floating, false};      // float4 float8
        case 1700: case 790: return {PgKind::numeric, false};      // numeric money
        case 114: case 3802: return {PgKind::json, false};         // json jsonb
        case 17: return {PgKind::bytes, false};                    // bytea
        case 1114: return {PgKind::date_time, false};              // timestamp
        case 1184: return {PgKind::date_time_zone, false};         // timestamptz
        case 1266: return {PgKind::time_zone, false};              // timetz
        case 1000: return {PgKind::boolean, true};
        case 1005: case 1007: case 1016: case 1028: return {PgKind::integer, true};
        case 1021: case 1022: return {PgKind::floating, true};
        case 1231: case 791: return {PgKind::numeric, true};
        case 199: case 3807: return {PgKind::json, true};
        case 1001: return {PgKind::bytes, true};
        case 1115: return {PgKind::date_time, true};
        case 1185: return {PgKind::date_time_zone, true};
        case 1270: return {PgKind::time_zone, true};
        // text, varchar, bpchar, name, char, uuid, date, time, interval, bit, varbit,
        // inet, cidr, macaddr arrays
        case 1009: case 1015: case 1014: case 1003: case 1002: case 2951: case 1182: case 1183:
        case 1187: case 1561: case 1563: case 1041: case 651: case 1040:
            return {PgKind::text, true};
        // An id not listed here, that of an array type included, is passed on as the server's own
        // text.
        default:
            return {PgKind::text, false};
    }
}

vesk_core::Json pg_value(const PgColumnType& type, std::string_view text) {
    if (type.is_array) return ArrayReader(text, type.kind).read();
    return scalar(type.kind, text);
}

}  // namespace vesk_server_plugins::sql::database
