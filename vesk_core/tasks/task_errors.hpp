#pragma once
// Errors of the task queue itself. Task calls come from code, not from a request, so a
// wrong call is a fault of the caller (answered 500 at the HTTP edge), not bad input.
#include <stdexcept>

namespace vesk_core::tasks {

// A send, apply or chord names a task no registrar declared.
class UnknownTaskError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments do not fit the task's parameters, or are not valid UTF-8 JSON.
class TaskArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A retry asked for when the limit is reached and no error was given with it.
class MaxRetriesExceededError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vesk_core::tasks
