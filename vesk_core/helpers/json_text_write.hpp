#pragma once
// Writes vesk_core::Json as compact text, byte for byte what
// dump(-1, ' ', false, Json::error_handler_t::replace) writes, without going through
// nlohmann's serializer: strings are copied in runs between the bytes that need an
// escape instead of decoded one byte at a time, and nothing passes through a virtual
// output adapter. A string that is not valid UTF-8 and a floating-point number, both rare
// in answers, are written by nlohmann's serializer itself, so the replacement of invalid
// bytes and the shortest round-trip form of doubles stay exactly its own.
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::helpers {

// Appends the compact text of `value` to `out`.
void append_json_text(std::string& out, const Json& value);
std::string json_text(const Json& value);

// Appends `text` as a JSON string, quotes included, as the compact text of Json(text).
void append_json_string(std::string& out, std::string_view text);

// Whether `text` is the UTF-8 that nlohmann's decoder accepts (no overlong forms, no
// surrogates, nothing past U+10FFFF), scanned a block at a time where it is ASCII.
bool is_json_utf8(std::string_view text) noexcept;
// append_json_string of a text is_json_utf8 holds, without checking it again: for a writer
// that checked it before, a value of a million rows at a time.
void append_json_utf8_string(std::string& out, std::string_view text);

// The length of what append_json_string writes for `text` when it is valid UTF-8, so that a
// large value's room can be made once, before it is written.
std::size_t json_string_size(std::string_view text) noexcept;

// Appends `text` as the inside of a JSON string. For compact JSON text (which holds no
// control character outside its escapes) only quotes and backslashes need escaping.
void append_json_text_escaped(std::string& out, std::string_view text);

}  // namespace vesk_core::helpers
