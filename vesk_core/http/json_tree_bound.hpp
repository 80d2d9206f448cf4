#pragma once
// What the parse of a caller's JSON text will take, found from the text before a value is
// built, so that the process's budget can hold it first: a crowd of large bodies then
// waits for room, or is refused, instead of building trees no charge has seen.
//
// One pass over the text counts the tree as json_tree_cost.hpp's SaxTally counts it while
// the parse builds it (a text's length taken before its escapes are read, each escape at
// the most bytes it can stand for), so for well-formed JSON the bound is the builder's own
// count, or a little above it. The parse holds more than its tree while it runs: the
// lexer's two buffers for the longest token, a text or a number's digits (grown by
// doubling, the old block beside the new), and the buffer a container leaves behind as it
// doubles, at most one at a time. The text need not be valid JSON: whatever prefix of it
// the parser accepts is counted.
#include <cstddef>
#include <string_view>

namespace vesk_core::http {

struct JsonTreeBound {
    // The tree, as the builder's budget counts it.
    std::size_t tree_bytes = 0;
    // What the parse holds besides the tree while it runs, let go when it ends.
    std::size_t parse_bytes = 0;
};

JsonTreeBound bound_json_tree(std::string_view text);

}  // namespace vesk_core::http
