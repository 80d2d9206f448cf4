/*
 * Ends a run that wants another try by throwing: a RetryRequest while retries remain, otherwise
 * the error that stopped it.
 */
#include "vesk_core/tasks/task.hpp"

namespace vesk_core::tasks {

void Task::retry(std::exception_ptr error, std::optional<std::chrono::milliseconds> countdown) const {
    const auto& limit = definition_.options.max_retries;
    // With a limit of 3, counts 0 to 2 pass and 3 fails.
    if (limit && retries_ >= *limit) {
        if (error) std::rethrow_exception(error);
        throw MaxRetriesExceededError("Task " + name() + "[" + id_ + "] exceeded its " + std::to_string(*limit) +
                                      " retries");
    }
    const auto pause = countdown.value_or(definition_.options.default_retry_delay);
    throw RetryRequest{std::move(error), pause < std::chrono::milliseconds(0) ? std::chrono::milliseconds(0) : pause};
}

}  // namespace vesk_core::tasks
