#pragma once
// PostgreSQL values in the text result format, read by their column's type id into
// the JSON forms of value_forms.hpp.
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::sql::database {

enum class PgKind { text, boolean, integer, floating, numeric, json, bytes, date_time, date_time_zone, time_zone };

struct PgColumnType {
    PgKind kind = PgKind::text;
    bool is_array = false;
};

// The reading for a column of type `oid` (the type ids are fixed for built-in types).
PgColumnType pg_column_type(unsigned int oid);

vesk_core::Json pg_value(const PgColumnType& type, std::string_view text);

}  // namespace vesk_server_plugins::sql::database
