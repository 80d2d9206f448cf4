#pragma once
// What travels to whoever runs a task: the call, its identity, its retry count, for a
// chord member the chord and the member's place in it, and the shared budget of the
// call that queued it.
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/tasks/signature.hpp"

namespace vesk_core::tasks {

struct ChordLink {
    std::string chord_id;
    std::size_t index = 0;
};

// A chord callback as queued: its members' results stay where the members stored them
// and the worker puts them in front of the arguments before the run, so they are never
// copied into one large message.
struct ChordResultsLink {
    std::string chord_id;
    std::size_t size = 0;
};

struct TaskMessage {
    std::string id;
    std::string task;
    Json args = Json::array();
    Json kwargs = Json::object();
    int retries = 0;
    std::optional<ChordLink> chord;
    std::optional<ChordResultsLink> results_of;
    // The id of the budget this task spends with the call that queued it (counted in
    // Redis); none when it was queued outside any call, so it starts a budget of its own.
    std::optional<std::string> budget;

    static TaskMessage from_signature(const Signature& signature);
    // The same, taking the arguments over instead of copying them.
    static TaskMessage from_signature(Signature&& signature);
    Json to_json() const;
    // Throws std::invalid_argument when the JSON is not a task message. The arguments are
    // moved out of `json`.
    static TaskMessage from_json(Json json);
    // Compact JSON text; throws TaskArgumentError when an argument holds text that is not UTF-8.
    std::string dump() const;
    static TaskMessage parse(const std::string& text);
};

// A fresh random identifier in the 8-4-4-4-12 hexadecimal form.
std::string new_task_id();

// Compact JSON text of any value, with the same UTF-8 check as TaskMessage::dump.
std::string dump_json(const Json& value);

}  // namespace vesk_core::tasks
