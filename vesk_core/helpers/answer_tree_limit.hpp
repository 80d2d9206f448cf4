#pragma once
// The memory one outside answer may take once read: the tree read_json_text builds, or the
// records a tape reader makes, counted as json_tree_cost.hpp counts a tree. Past it the
// answer is unreadable (502, UnreadableJson "more than N bytes of memory once read"), so
// an answer of tiny items, which costs dozens of times its text, cannot take the server's
// memory, while an answer of real records (a few times its text) or of long texts (about
// its text) always fits under the outbound client's 64 MiB of text.
//
// The limit is the calling thread's call's (CallLimits::max_answer_tree_bytes, from
// VESK_MAX_ANSWER_TREE_BYTES through the server's and the worker's settings); outside any
// call (a command, a plug-in's load) it is the default.
#include <cstddef>

#include "vesk_core/threading/call_budget.hpp"

namespace vesk_core::helpers {

inline constexpr const char* kMaxAnswerTreeBytesSetting = "VESK_MAX_ANSWER_TREE_BYTES";
inline constexpr std::size_t kDefaultMaxAnswerTreeBytes = threading::kDefaultMaxAnswerTreeBytes;

std::size_t max_answer_tree_bytes() noexcept;

}  // namespace vesk_core::helpers
