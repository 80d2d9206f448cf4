#pragma once
// The process's answer budget (VESK_MAX_ANSWER_TREE_BYTES) set for one test's length, then
// the default again.
#include <cstddef>

#include "vesk_core/helpers/answer_tree_limit.hpp"

namespace vesk_test {

// Between what the fakes' hostile kTinyItems answer (3 MB of {}) and kLongText answer
// (one text of 4 MiB) cost once read: the one is refused, the other passes.
inline constexpr std::size_t kTestAnswerTreeBytes = std::size_t{5} << 20;

class AnswerTreeLimit {
public:
    explicit AnswerTreeLimit(std::size_t bytes = kTestAnswerTreeBytes) {
        vesk_core::helpers::set_max_answer_tree_bytes(bytes);
    }
    ~AnswerTreeLimit() { vesk_core::helpers::set_max_answer_tree_bytes(vesk_core::helpers::kDefaultMaxAnswerTreeBytes); }
    AnswerTreeLimit(const AnswerTreeLimit&) = delete;
    AnswerTreeLimit& operator=(const AnswerTreeLimit&) = delete;
};

// The reader's refusal of an answer past kTestAnswerTreeBytes.
inline constexpr const char* kTestAnswerTooLarge =
    "it would take more than 5242880 bytes of memory once read (VESK_MAX_ANSWER_TREE_BYTES)";

}  // namespace vesk_test
