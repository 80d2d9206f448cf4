#pragma once
// The memory one outside answer may take once read: the tree read_json_text builds, or the
// records a tape reader makes, counted as json_tree_cost.hpp counts a tree. Past it the
// answer is unreadable (502, UnreadableJson "more than N bytes of memory once read"), so
// an answer of tiny items, which costs dozens of times its text, cannot take the server's
// memory, while an answer of real records (a few times its text) or of long texts (about
// its text) always fits under the outbound client's 64 MiB of text.
//
// One value for the process, set from its settings when a command starts, as the log level
// is: every client of every plug-in and task reads its answers through the one reader.
#include <cstddef>

#include "vesk_core/host_fwd.hpp"

namespace vesk_core::helpers {

inline constexpr const char* kMaxAnswerTreeBytesSetting = "VESK_MAX_ANSWER_TREE_BYTES";
inline constexpr std::size_t kDefaultMaxAnswerTreeBytes = std::size_t{512} << 20;

std::size_t max_answer_tree_bytes() noexcept;
void set_max_answer_tree_bytes(std::size_t bytes) noexcept;

// Reads VESK_MAX_ANSWER_TREE_BYTES (at least 1024); a value out of range throws
// std::runtime_error naming the key.
void configure_answer_tree_limit(const ConfigService& config);

}  // namespace vesk_core::helpers
