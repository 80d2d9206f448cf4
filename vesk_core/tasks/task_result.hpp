#pragma once
// The recorded end of a sent task: its return value, or the text of the error that
// failed it for good. Written once per task id, so a redelivered run cannot change it.
#include <string>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::tasks {

struct TaskResult {
    bool succeeded = false;
    Json value;         // the return value when it succeeded
    std::string error;  // the error text when it failed

    static TaskResult success(Json value) { return TaskResult{true, std::move(value), {}}; }
    static TaskResult failure(std::string error) { return TaskResult{false, nullptr, std::move(error)}; }

    Json to_json() const {
        if (succeeded) return Json{{"status", "SUCCESS"}, {"result", value}};
        return Json{{"status", "FAILURE"}, {"error", error}};
    }
    static TaskResult from_json(const Json& json) {
        if (json.value("status", "") == "SUCCESS") return success(json.value("result", Json()));
        return failure(json.value("error", std::string("unknown error")));
    }
};

}  // namespace vesk_core::tasks
