#pragma once
// Reading JSON that a caller sent, within a budget (json_limits.hpp). This is the one
// place such text is parsed: every road that takes a JSON body calls parse_json_within,
// or parse_json_text / parse_json_body, which answer its faults as the host's errors:
//   content type that is neither JSON nor absent -> 415
//   bytes that are not UTF-8                     -> 400
//   nesting deeper than max_depth                -> 400
//   a tree that would take more than max_bytes   -> 413 (naming VESK_MAX_JSON_BYTES)
//   a tree past what the call may still hold     -> 413 (naming VESK_MAX_WALK_BYTES)
//   no room in the process's budget for the parse -> 503, the budget's own refusal
//   no turn to parse a large text in time        -> 503, Retry-After
//   a number beyond the range of a double        -> 400 (its text is neither answered
//                                                   nor logged)
//   malformed JSON                               -> 422, detail [{"type": "json_invalid",
//                                                   "loc": ["body", <byte offset>], ...}]
// (Bodies over the size limit never get this far: the server answers them 413.)
//
// The budget is kept as the text is read: a cheap scan first refuses text that is too
// deep or holds so many commas that their values alone would pass max_bytes, and the
// parse itself stops at the first level or value past the budget, so nothing beyond it
// is ever built. A text of kBoundedJsonTextBytes or more is bounded first
// (json_tree_bound.hpp): a tree past max_bytes is refused unbuilt, and the tree and the
// parse's own buffers are held for the call in the process's budget before it starts,
// waiting for room or refused as any charge is (call_budget.hpp); a shorter text's tree is
// held once built. The tree's memory is counted from what each value allocates (its
// container's slot, a text's buffer, a member's key) as the heap rounds it, with room
// for containers that double as they grow: an upper bound of what the tree holds.
// Large texts (kLargeJsonTextBytes and up) are parsed at most as many at once as there
// are cores, the others waiting up to wait_for_turn; after a large text is refused, the
// memory its partial tree held is given back to the system.
#include <cstddef>
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http/json_limits.hpp"
#include "vesk_core/http/request.hpp"

namespace vesk_core::http {

enum class JsonFault {
    kNone,
    kNotUtf8,
    kTooDeep,
    kTooLarge,      // past max_bytes
    kPastCallLimit, // past what the call may still hold (VESK_MAX_WALK_BYTES)
    kNoRoom,        // the process's budget refused it: `refusal`, `retry_after_seconds`
    kBusy,          // no turn in time: try again after `retry_after_seconds`
    kNumberOutOfRange,
    kMalformed,
};

struct ParsedJson {
    Json value;  // discarded unless fault is kNone; null for blank text
    JsonFault fault = JsonFault::kNone;
    // The memory the budget counted for the tree (up to where the parse stopped).
    std::size_t tree_bytes = 0;
    // For kMalformed: the byte offset of the fault and the parser's words for it.
    std::size_t error_offset = 0;
    std::string error_text;
    // For kPastCallLimit: what one call may hold in all.
    std::size_t call_limit_bytes = 0;
    // For kNoRoom: the budget's refusal; for it and kBusy the wait to tell (0: none helps).
    std::string refusal;
    unsigned retry_after_seconds = 0;
};

// What a refusal for kTooLarge or kPastCallLimit says after "JSON body " (a route) or
// "the JSON " (MCP): the limit passed and what lifts it.
std::string json_past_limit_text(const ParsedJson& parsed, const JsonLimits& limits);
// The same for kTooLarge alone.
std::string json_too_large_text(const JsonLimits& limits);
// What a refusal for kTooDeep says after "JSON body is " (a route) or "JSON " (MCP): the
// depth passed (the setting's, `max_depth` levels) and the setting that sets it.
std::string json_too_deep_text(std::size_t max_depth);

// Never throws for anything in `text` (only std::bad_alloc).
ParsedJson parse_json_within(std::string_view text, const JsonLimits& limits);

// The request's body as JSON; an empty body gives null, for the caller to refuse or
// default as its model says. Faults are thrown as the host's errors (table above).
Json parse_json_body(const Request& request, const JsonLimits& limits);

// The same rules (without the content type) for JSON text from any source.
Json parse_json_text(std::string_view text, const JsonLimits& limits);
// With the default budget but for the depth.
inline Json parse_json_text(std::string_view text, std::size_t max_depth) {
    return parse_json_text(text, JsonLimits{.max_depth = max_depth});
}

// True when an array or object in `text` opens more than `max_depth` levels deep, found
// by a cheap scan before parsing (the parser and later walks recurse per level). Brackets
// inside strings do not count; the text need not be valid JSON.
bool json_nesting_exceeds(std::string_view text, std::size_t max_depth) noexcept;

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text) noexcept;

}  // namespace vesk_core::http
