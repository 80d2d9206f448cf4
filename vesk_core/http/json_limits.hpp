#pragma once
// The budget every JSON body is parsed within, on every road that reads one (plug-in
// routes, MCP endpoints, and anything else that parses text a caller sent).
#include <algorithm>
#include <chrono>
#include <cstddef>

namespace vesk_core::http {

// Deeper than any request model needs; each level is a frame in every later walk of the
// value (validation, envelope, JSON text).
inline constexpr std::size_t kDefaultMaxJsonDepth = 64;
// The memory the tree of one body may take: twice the largest body, so a body of long
// texts (a file's content, a query) always fits, while one of small values, which costs
// up to a hundred bytes of tree for each few bytes of text, is refused at a fixed cost.
inline constexpr std::size_t kDefaultMaxJsonBytes = 64u * 1024u * 1024u;
// The budget of a caller whose headers carry no valid API key. Such a caller can only
// open an MCP session, list the tools or ping (everything else asks for the key), and
// none of those bodies builds more than a few kilobytes of tree.
inline constexpr std::size_t kKeylessMaxJsonBytes = 64u * 1024u;
// Texts at least this long are large: only as many of them are parsed at once as the
// machine has cores, and the memory their parse freed is given back to the system.
inline constexpr std::size_t kLargeJsonTextBytes = 1024 * 1024;
// Texts at least this long have their parse bounded from the text and held in the
// process's budget before the tree is built (json_tree_bound.hpp); a shorter one, whose
// tree is a few MiB at most, is counted once built, so an ordinary body takes no second
// pass.
inline constexpr std::size_t kBoundedJsonTextBytes = 64 * 1024;

struct JsonLimits {
    // Deepest nesting of arrays and objects: the outermost array or object is level 1,
    // a scalar alone is level 0.
    std::size_t max_depth = kDefaultMaxJsonDepth;
    // Most bytes of memory the value tree may take, counted as it is built (json_body.hpp).
    std::size_t max_bytes = kDefaultMaxJsonBytes;
    // How long a large text waits for its turn to be parsed before it is refused 503.
    std::chrono::milliseconds wait_for_turn{5000};
    // Whether max_bytes is the cut for a caller without a key (without_key), not the
    // setting, so a refusal tells the caller what lifts it.
    bool cut_for_keyless = false;

    // The same limits for a caller whose headers carry no valid API key.
    JsonLimits without_key() const noexcept {
        JsonLimits limits = *this;
        limits.cut_for_keyless = cut_for_keyless || max_bytes > kKeylessMaxJsonBytes;
        limits.max_bytes = std::min(max_bytes, kKeylessMaxJsonBytes);
        return limits;
    }
};

}  // namespace vesk_core::http
