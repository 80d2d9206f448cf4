#pragma once
// Reading a JSON request body safely. Every refusal is a clear 4xx answer raised as one
// of the host's errors:
//   content type that is neither JSON nor absent -> 415
//   bytes that are not UTF-8                     -> 400
//   nesting deeper than max_depth                -> 400 (checked before parsing, since
//                                                   the parser recurses per level)
//   a number beyond the range of a double        -> 400 (its text is neither answered
//                                                   nor logged)
//   malformed JSON                               -> 422, detail [{"type": "json_invalid",
//                                                   "loc": ["body", <byte offset>], ...}]
// (Bodies over the size limit never get this far: the server answers them 413.)
#include <cstddef>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http/request.hpp"

namespace vesk_core::http {

// The request's body as JSON; an empty body gives null, for the caller to refuse or
// default as its model says. max_depth is the application's VESK_MAX_JSON_DEPTH.
Json parse_json_body(const Request& request, std::size_t max_depth);

// The same rules (without the content type) for JSON text from any source.
Json parse_json_text(std::string_view text, std::size_t max_depth);

// True when an array or object in `text` opens more than `max_depth` levels deep, found
// by a cheap scan before parsing (the parser and later walks recurse per level). Brackets
// inside strings do not count; the text need not be valid JSON.
bool json_nesting_exceeds(std::string_view text, std::size_t max_depth) noexcept;

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text) noexcept;

}  // namespace vesk_core::http
