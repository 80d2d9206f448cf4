#include "vesk_core/helpers/answer_tree_limit.hpp"

namespace vesk_core::helpers {

std::size_t max_answer_tree_bytes() noexcept {
    const threading::CallBudget* budget = threading::current_call_budget();
    return budget != nullptr ? budget->limits().max_answer_tree_bytes : kDefaultMaxAnswerTreeBytes;
}

}  // namespace vesk_core::helpers
