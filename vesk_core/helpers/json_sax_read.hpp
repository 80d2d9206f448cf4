#pragma once
// The slower road of read_json_text: nlohmann's parser builds the tree as Json::parse
// does, but through a builder that stops at kMaxJsonTextDepth levels and keeps the path
// of the member being read, so a failure names where it happened, and that counts the
// tree as it grows (json_tree_cost.hpp). nlohmann's parser keeps its own state on the
// heap, so no depth of text reaches the stack here.
#include <cstddef>
#include <string_view>

#include "vesk_core/helpers/json_text_read.hpp"

namespace vesk_core::helpers {

// What Json::parse gives for `text`, or UnreadableJson: kTooLarge at the first value that
// takes the tree past `max_tree_bytes`. `tree_bytes`: what the tree takes.
Json read_json_text_by_sax(std::string_view text, std::size_t max_tree_bytes, std::size_t& tree_bytes);

}  // namespace vesk_core::helpers
