#pragma once
// The JSON helpers the response wrapper uses on every route result.
//
// to_dict: turns a route's data into plain JSON.
//   - A Json value passes through unchanged (our models convert themselves to Json).
//   - A byte string (raw response body) becomes a JSON string holding its text when the
//     bytes are valid UTF-8, otherwise a JSON string holding the standard base64 form
//     (RFC 4648 section 4, with padding) of the bytes. An empty byte string gives "".
//
// convert_keys_to_snake_case: every object key, at every depth (through nested objects
// and through lists), is rewritten to snake_case; values are never touched. The rule:
//   1. '-' and ' ' become '_'.
//   2. A '_' is put before an upper-case ASCII letter that follows a lower-case letter,
//      a digit or a non-ASCII character ("userId" -> "user_id", "version2Name" ->
//      "version2_name", "caféName" -> "café_name").
//   3. A '_' is put before the last capital of a run of capitals when a lower-case
//      letter follows it, so acronyms stay together ("HTTPServer" -> "http_server",
//      "getHTTPResponse" -> "get_http_response", "ID" -> "id").
//   4. Everything is lower-cased (ASCII only; other bytes are kept as they are).
//   5. No '_' is inserted next to an existing '_', so snake_case keys, "__private" and
//      "CONSTANT_NAME" ("constant_name") keep their underscores; a repeat made by rule 1
//      ("a - b") is kept as written ("a___b").
//   When two keys of one object give the same snake key, the later value wins and the
//   member stays at the position of the first.
//   Maps whose keys are data (language names, logins, a board's status names) are named
//   by `data_key_paths`, dot paths read as filter_json reads them (a step applied to a
//   list applies to each element; a step "*" is any member; "" is `data` itself; steps
//   name members as the data holds them): the
//   keys of an object a path reaches stay as they are, the values below it are still
//   converted.
//
// filter_json: keeps only the parts of `data` that dot paths select.
//   - A path is split at '.', each step names an object member ("user.login").
//   - A step applied to a list applies to every element of the list: "items.name" on
//     {"items": [{"name": 1, "x": 2}, {"x": 3}]} gives {"items": [{"name": 1}, {}]}. A list
//     keeps its length and order; an element that is not an object or a list (it has no
//     members) is left out. There are no index steps.
//   - A path that reaches its last step selects the whole value there, nested members
//     included; a longer path below an already selected value adds nothing.
//   - A path that names a missing member, or steps into a scalar, selects nothing; an
//     object where nothing matched gives {}; a scalar `data` gives null.
//   - Empty paths and empty steps ("a..b", ".a") select nothing.
//   - The result keeps the source's member order, whatever the order of the paths.
//   - An empty path list leaves `data` unchanged.
//
// dumps_ascii: the one compact-but-spaced JSON text form that keys and stored values
// rely on: members in their order, ", " between items and ": " after names, no line
// breaks, every non-ASCII character as a \uXXXX escape (UTF-16 surrogate pairs above the
// basic plane), '/' not escaped, non-finite numbers as NaN, Infinity and -Infinity.
// Throws std::invalid_argument for a string that is not valid UTF-8.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::helpers {

Json to_dict(const Json& data);
Json to_dict(const std::string& bytes);
Json to_dict(const char* bytes);
Json to_dict(const std::vector<std::uint8_t>& bytes);

std::string to_snake_case(std::string_view key);
Json convert_keys_to_snake_case(const Json& data);
// Whether to_snake_case leaves `key` as it is: it only changes '-', ' ' and upper-case
// letters.
bool is_snake_case_already(std::string_view key);
// The same rule applied to `data` itself: values are moved, not copied, and an object whose
// keys are all snake case already is left as it is. Every answer's data passes here.
void convert_keys_to_snake_case_in_place(Json& data);
void convert_keys_to_snake_case_in_place(Json& data, const std::vector<std::string>& data_key_paths);

Json filter_json(const Json& data, const std::vector<std::string>& paths);

std::string dumps_ascii(const Json& value);

// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, <= U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace vesk_core::helpers
