/*
 * Builds the messages that end a chord by putting the results or the failure in front of a copy of
 * the stored message, so the plan itself stays unchanged.
 */
#include "vesk_core/tasks/chord_plan.hpp"

namespace vesk_core::tasks {
namespace {

TaskMessage with_first_argument(TaskMessage message, Json first) {
    put_first_argument(message, std::move(first));
    return message;
}

}  // namespace

void put_first_argument(TaskMessage& message, Json first) {
    // Existing arguments shift by one: [7] with first [1,2] becomes [[1,2],7].
    Json args = Json::array();
    args.push_back(std::move(first));
    for (auto& arg : message.args) args.push_back(std::move(arg));
    message.args = std::move(args);
}

TaskMessage ChordPlan::callback_with(Json results) const { return with_first_argument(callback, std::move(results)); }

// Needs error_hook to be set; value() throws std::bad_optional_access otherwise.
TaskMessage ChordPlan::error_hook_with(Json failure) const {
    return with_first_argument(error_hook.value(), std::move(failure));
}

Json chord_failure(const std::string& chord_id, const TaskMessage& member, const std::string& error) {
    return Json{{"chord_id", chord_id}, {"task_id", member.id}, {"task", member.task}, {"error", error}};
}

}  // namespace vesk_core::tasks
