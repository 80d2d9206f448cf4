#pragma once
// The JSON form of every database value, the same for PostgreSQL and MySQL/MariaDB:
//
//   NULL                                   null
//   boolean (PostgreSQL bool)              true / false (MySQL has no boolean type:
//                                          BOOL and TINYINT(1) are whole numbers)
//   whole numbers of every width           number, exact (unsigned 64-bit included)
//   float, double, real                    number; NaN and infinities as the texts
//                                          "NaN", "Infinity", "-Infinity"
//   numeric, decimal, money                text with the database's exact digits
//   date                                   "YYYY-MM-DD"
//   time                                   "HH:MM:SS[.ffffff]", with "+HH:MM" when the
//                                          type carries a zone (PostgreSQL timetz)
//   timestamp, datetime                    "YYYY-MM-DDTHH:MM:SS[.ffffff]"
//   timestamp with time zone               the same with "+HH:MM" (PostgreSQL gives it
//                                          in the session's zone; MySQL TIMESTAMP has none)
//   interval (PostgreSQL)                  ISO 8601 duration text ("P1DT2H")
//   json, jsonb, MySQL/MariaDB JSON        the document itself (object, list, ...)
//   bytea, BLOB, BINARY, VARBINARY, other  base64 text (RFC 4648, padded)
//   binary strings, GEOMETRY
//   bit strings (PostgreSQL bit/varbit,    text of "0" and "1" digits
//   MySQL BIT)
//   arrays (PostgreSQL)                    list of the elements' forms
//   uuid, text, enum and everything else   text (invalid UTF-8 replaced by U+FFFD)
//
// Special date-time texts ("infinity", "0000-00-00", years BC) pass as the database
// writes them.
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::sql::database {

using vesk_core::Json;

Json text_value(std::string_view text);
Json bytes_value(std::string_view bytes);
// A whole number written in decimal; a text the 64-bit types cannot hold stays text.
Json integer_value(std::string_view text);
Json float_value(double value);
Json float_value(std::string_view text);
// A JSON document; text that does not parse stays text.
Json json_document_value(std::string_view text);
// "YYYY-MM-DD HH:MM:SS[.f][+HH[:MM]]" as ISO 8601: "T" between date and time and the
// offset as "+HH:MM".
Json timestamp_value(std::string_view text, bool with_zone);
// "HH:MM:SS[.f]+HH[:MM]" with the offset as "+HH:MM".
Json time_with_zone_value(std::string_view text);
// The last `bit_count` bits of `bytes` (MySQL sends BIT(n) right-aligned in whole
// bytes) as "0"/"1" digits, most significant first.
Json bits_value(std::string_view bytes, unsigned long bit_count);

}  // namespace vesk_server_plugins::sql::database
