#pragma once
// The whole numbers of a Docs answer the copy engine computes with: indices, a table's
// rows and columns, a bullet's nesting level. All are at least 0 in Docs, and a document
// holds about a million characters at most; a value outside [0, DOCS_MAX_ANSWER_INDEX]
// is DocsAnswerError naming the member. The bound leaves the int arithmetic of a paste
// (an index plus the lengths of what is pasted, which one answer's size bounds) far from
// overflow, where a truncated or wrapped value would place every request wrongly.
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content {

inline constexpr int DOCS_MAX_ANSWER_INDEX = 1 << 30;

// The member `name` of `item`, 0 when it is absent or no integer.
int answer_index(const vesk_core::Json& item, const char* name);

}  // namespace vesk_server_plugins::google_docs::helper::copy_content
