/*
 * Turns MySQL/MariaDB results into JSON in two steps: a field's metadata is first reduced to a
 * kind with its width and decimals, then that kind picks the conversion of each value.
 * Text-protocol data and bound MYSQL_TIME buffers take separate paths that share this column
 * description. Nothing is kept between calls, so a column can be described once and used for all
 * its rows.
 */
#include "vesk_server_plugins/sql/database/mysql_values.hpp"

#include <cstdio>
#include <string>

#include "vesk_server_plugins/sql/database/value_forms.hpp"

namespace vesk_server_plugins::sql::database {
namespace {

constexpr unsigned int kBinaryCharset = 63;

bool is_json(const MYSQL_FIELD& field) {
    if (field.type == MYSQL_TYPE_JSON) return true;
    // MariaDB stores JSON as LONGTEXT and names the format in the extended metadata.
    MARIADB_CONST_STRING format{nullptr, 0};
    // The attribute may be absent, so both the return code and the pointer are checked before a
    // view is built on it.
    if (mariadb_field_attr(&format, &field, MARIADB_FIELD_ATTR_FORMAT_NAME) == 0 && format.str != nullptr) {
        return std::string_view(format.str, format.length) == "json";
    }
    return false;
}

// Zero-padding to six digits before the cut keeps leading zeros: 45000 microseconds at 3 digits
// gives "045000", then ".045". Extra digits are cut, not rounded, and a count outside 1 to 6 gives
// no fraction. The modulo holds the number to six digits, so it fits the buffer.
std::string fraction(unsigned long microseconds, unsigned int digits) {
    if (digits == 0 || digits > 6) return {};
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%06lu", microseconds % 1000000);
    std::string out(".");
    out.append(buffer, digits);
    return out;
}

}  // namespace

MysqlColumn mysql_column(const MYSQL_FIELD& field) {
    MysqlColumn column;
    column.type = field.type;
    column.is_unsigned = (field.flags & UNSIGNED_FLAG) != 0;
    column.length = field.length;
    column.decimals = field.decimals;
    switch (field.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR:
            column.kind = MysqlKind::integer;
            break;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            column.kind = MysqlKind::floating;
            break;
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            column.kind = MysqlKind::decimal;
            break;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            column.kind = MysqlKind::date;
            break;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
            column.kind = MysqlKind::date_time;
            break;
        case MYSQL_TYPE_TIME:
            column.kind = MysqlKind::time;
            break;
        case MYSQL_TYPE_BIT:
            column.kind = MysqlKind::bits;
            break;
        case MYSQL_TYPE_GEOMETRY:
            column.kind = MysqlKind::bytes;
            break;
        // String and blob types share type codes, so the charset tells bytes from text. JSON is
        // tested first, since a JSON column may report the binary charset too. What matches
        // neither keeps the default kind, text.
        default:
            if (is_json(field)) {
                column.kind = MysqlKind::json;
            } else if (field.charsetnr == kBinaryCharset) {
                column.kind = MysqlKind::bytes;
            }
            break;
    }
    return column;
}

vesk_core::Json mysql_text_value(const MysqlColumn& column, std::string_view data) {
    switch (column.kind) {
        case MysqlKind::integer:
            return integer_value(data);
        case MysqlKind::floating:
            return float_value(data);
        case MysqlKind::date_time:
            return timestamp_value(data, false);
        case MysqlKind::bits:
            // BIT data arrives in whole bytes, so the declared width goes along: a BIT(5) value
            // still fills one byte.
            return bits_value(data, column.length);
        case MysqlKind::json:
            return json_document_value(data);
        case MysqlKind::bytes:
            return bytes_value(data);
        // These stay text, so a decimal is not forced through a floating-point number.
        case MysqlKind::decimal:
        case MysqlKind::date:
        case MysqlKind::time:
        case MysqlKind::text:
            break;
    }
    return text_value(data);
}

// Expects a date, time or date_time column; any other kind would be written as a date and time.
vesk_core::Json mysql_time_value(const MysqlColumn& column, const MYSQL_TIME& time) {
    char buffer[64];
    if (column.kind == MysqlKind::date) {
        std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", time.year, time.month, time.day);
        return vesk_core::Json(buffer);
    }
    if (column.kind == MysqlKind::time) {
        // Days are folded into the hours, as TIME can pass 24 hours: 2 days and 3 hours give 51.
        // The width in the format is only a minimum, so three-digit hours are kept whole.
        const unsigned long hours = static_cast<unsigned long>(time.day) * 24 + time.hour;
        std::snprintf(buffer, sizeof buffer, "%s%02lu:%02u:%02u", time.neg ? "-" : "", hours, time.minute,
                      time.second);
        return vesk_core::Json(std::string(buffer) + fraction(time.second_part, column.decimals));
    }
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02uT%02u:%02u:%02u", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    return vesk_core::Json(std::string(buffer) + fraction(time.second_part, column.decimals));
}

}  // namespace vesk_server_plugins::sql::database
