#pragma once
// The budget every JSON body is parsed within, on every road that reads one (plug-in
// routes, MCP endpoints, and anything else that parses text a caller sent).
#include <chrono>
#include <cstddef>

namespace vesk_core::http {

// Deeper than any request model needs; each level is a frame in every later walk of the
// value (validation, envelope, JSON text).
inline constexpr std::size_t kDefaultMaxJsonDepth = 64;
// Far more values than any route's body holds; past it a body only costs memory (each
// value is a node of the tree, up to a hundred bytes for an empty object).
inline constexpr std::size_t kDefaultMaxJsonValues = 1'000'000;
// Texts at least this long are large: only as many of them are parsed at once as the
// machine has cores, and the memory their parse freed is given back to the system.
inline constexpr std::size_t kLargeJsonTextBytes = 1024 * 1024;

struct JsonLimits {
    // Deepest nesting of arrays and objects: the outermost array or object is level 1,
    // a scalar alone is level 0.
    std::size_t max_depth = kDefaultMaxJsonDepth;
    // Most values (objects, arrays, strings, numbers, true, false, null; an object's keys
    // are not values) the text may hold.
    std::size_t max_values = kDefaultMaxJsonValues;
    // How long a large text waits for its turn to be parsed before it is refused 503.
    std::chrono::milliseconds wait_for_turn{5000};
};

}  // namespace vesk_core::http
