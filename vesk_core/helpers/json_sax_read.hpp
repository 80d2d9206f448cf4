#pragma once
// The slower road of read_json_text: nlohmann's parser builds the tree as Json::parse
// does, but through a builder that stops at kMaxJsonTextDepth levels and keeps the path
// of the member being read, so a failure names where it happened. nlohmann's parser
// keeps its own state on the heap, so no depth of text reaches the stack here.
#include <string_view>

#include "vesk_core/helpers/json_text_read.hpp"

namespace vesk_core::helpers {

// What Json::parse gives for `text`, or UnreadableJson.
Json read_json_text_by_sax(std::string_view text);

}  // namespace vesk_core::helpers
