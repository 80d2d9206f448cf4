#pragma once
// The answer budget (VESK_MAX_ANSWER_TREE_BYTES) of one test: a call's on the test's thread,
// for readers run outside a server, or the setting a test host reads when it is built, for
// the calls it serves.
#include <cstddef>
#include <memory>
#include <string>

#include "support/scoped_env.hpp"
#include "vesk_core/helpers/answer_tree_limit.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace vesk_test {

// Between what the fakes' hostile kTinyItems answer (3 MB of {}) and kLongText answer
// (one text of 4 MiB) cost once read: the one is refused, the other passes.
inline constexpr std::size_t kTestAnswerTreeBytes = std::size_t{5} << 20;

// A call on this thread whose answers may take `bytes` once read.
class AnswerTreeLimit {
public:
    explicit AnswerTreeLimit(std::size_t bytes = kTestAnswerTreeBytes)
        : call_(std::make_shared<vesk_core::threading::CallBudget>(
              vesk_core::threading::CallLimits{.max_answer_tree_bytes = bytes})) {}

private:
    vesk_core::threading::CallBudgetScope call_;
};

// kTestAnswerTreeBytes for the calls of the test hosts built while it lives (a base or
// member declared before the host).
class AnswerTreeSetting {
public:
    AnswerTreeSetting() : setting_(vesk_core::helpers::kMaxAnswerTreeBytesSetting, std::to_string(kTestAnswerTreeBytes)) {}

private:
    ScopedEnv setting_;
};

// The reader's refusal of an answer past kTestAnswerTreeBytes.
inline constexpr const char* kTestAnswerTooLarge =
    "it would take more than 5242880 bytes of memory once read (VESK_MAX_ANSWER_TREE_BYTES)";

}  // namespace vesk_test
