#pragma once
// Binds a call's positional and keyword arguments to a task's declared parameters, the
// way a function call does: positionals in order, then keywords by name, then defaults.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/tasks/task.hpp"

namespace vesk_core::tasks {

// Returns an object with one member per parameter, in declared order. Throws TaskArgumentError
// naming the task for too many positionals, an unknown keyword, a parameter given twice
// or a required one missing. The values are moved out of `args` and `kwargs` (pass
// copies to keep them).
Json bind_arguments(const TaskDefinition& definition, Json args, Json kwargs);

}  // namespace vesk_core::tasks
