#pragma once
// A chord ready to start: its member messages (each linked to the chord and its place)
// and the callback, which runs once with the members' results in member order in front
// of its own arguments. When a member fails for good the optional error hook runs once
// instead, with a description of the failure in front of its own arguments.
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/tasks/task_message.hpp"

namespace vesk_core::tasks {

struct ChordPlan {
    std::string id;
    std::vector<TaskMessage> members;
    TaskMessage callback;
    std::optional<TaskMessage> error_hook;

    // The callback message with the results list put first.
    TaskMessage callback_with(Json results) const;
    // The error hook message with the failure description put first.
    TaskMessage error_hook_with(Json failure) const;
};

// Puts `first` in front of the message's positional arguments (moving them).
void put_first_argument(TaskMessage& message, Json first);

// {"chord_id", "task_id", "task", "error"}: what an error hook receives first.
Json chord_failure(const std::string& chord_id, const TaskMessage& member, const std::string& error);

}  // namespace vesk_core::tasks
