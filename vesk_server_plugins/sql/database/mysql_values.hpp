#pragma once
// MySQL/MariaDB column values, from the text protocol and from bound result buffers,
// in the JSON forms of value_forms.hpp.
#include <mysql.h>

#include <string_view>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::sql::database {

enum class MysqlKind { text, integer, floating, decimal, date, date_time, time, bits, json, bytes };

struct MysqlColumn {
    MysqlKind kind = MysqlKind::text;
    bool is_unsigned = false;
    unsigned long length = 0;    // declared width (bits for BIT)
    unsigned int decimals = 0;   // fractional-second digits of temporal types
    enum_field_types type = MYSQL_TYPE_STRING;
};

MysqlColumn mysql_column(const MYSQL_FIELD& field);

// A value as the text protocol gives it.
vesk_core::Json mysql_text_value(const MysqlColumn& column, std::string_view data);

// A temporal value as a bound MYSQL_TIME gives it, written as the text protocol would.
vesk_core::Json mysql_time_value(const MysqlColumn& column, const MYSQL_TIME& time);

}  // namespace vesk_server_plugins::sql::database
