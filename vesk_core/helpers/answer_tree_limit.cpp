#include "vesk_core/helpers/answer_tree_limit.hpp"

#include <atomic>

#include "vesk_core/config/config_service.hpp"

namespace vesk_core::helpers {
namespace {

std::atomic<std::size_t> answer_tree_limit{kDefaultMaxAnswerTreeBytes};

}  // namespace

std::size_t max_answer_tree_bytes() noexcept { return answer_tree_limit.load(std::memory_order_relaxed); }

void set_max_answer_tree_bytes(std::size_t bytes) noexcept { answer_tree_limit.store(bytes, std::memory_order_relaxed); }

void configure_answer_tree_limit(const ConfigService& config) {
    set_max_answer_tree_bytes(static_cast<std::size_t>(config.get_int_in_range(
        kMaxAnswerTreeBytesSetting, static_cast<long long>(kDefaultMaxAnswerTreeBytes), 1024, 1LL << 40)));
}

}  // namespace vesk_core::helpers
