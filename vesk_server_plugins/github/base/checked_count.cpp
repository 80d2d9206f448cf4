#include "vesk_server_plugins/github/base/checked_count.hpp"

#include <string>

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::github::base {

void add_github_count(std::int64_t& total, std::int64_t count, const char* counted) {
    const auto sum = checked_sum(total, count);
    if (!sum) {
        throw vesk_core::OutsideAnswerError(std::string("GitHub reported ") + counted +
                                            " that add up beyond what can be counted.");
    }
    total = *sum;
}

}  // namespace vesk_server_plugins::github::base
