/*
 * Checks a call's arguments against the declared parameters, then builds one object keyed by
 * parameter name. Shape, count and keyword errors are thrown before any value is moved; a missing
 * required argument is found only while binding.
 */
#include "vesk_core/tasks/arguments.hpp"

#include "vesk_core/tasks/task_errors.hpp"

namespace vesk_core::tasks {

Json bind_arguments(const TaskDefinition& definition, Json args, Json kwargs) {
    const auto& parameters = definition.parameters;
    const std::string& task = definition.name;
    if (!args.is_array()) throw TaskArgumentError("Positional arguments of task " + task + " must be a list");
    if (!kwargs.is_object()) throw TaskArgumentError("Keyword arguments of task " + task + " must be a mapping");
    if (args.size() > parameters.size()) {
        throw TaskArgumentError("Task " + task + " takes " + std::to_string(parameters.size()) + " arguments but " +
                         std::to_string(args.size()) + " were given");
    }
    // Each keyword must name a parameter that no positional has filled. With parameters a, b and
    // args [1], keyword a sits at position 0, below the size 1, and is refused; b at position 1 is
    // accepted.
    for (const auto& [name, value] : kwargs.items()) {
        std::size_t position = 0;
        while (position < parameters.size() && parameters[position].name != name) ++position;
        if (position == parameters.size()) {
            throw TaskArgumentError("Task " + task + " got an unexpected keyword argument '" + name + "'");
        }
        if (position < args.size()) {
            throw TaskArgumentError("Task " + task + " got multiple values for argument '" + name + "'");
        }
    }
    Json bound = Json::object();
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const auto& parameter = parameters[i];
        if (i < args.size()) {
            bound[parameter.name] = std::move(args[i]);
        } else if (const auto it = kwargs.find(parameter.name); it != kwargs.end()) {
            bound[parameter.name] = std::move(*it);
        } else if (parameter.default_value) {
            // The default is copied, not moved, because the definition is shared by later calls.
            bound[parameter.name] = *parameter.default_value;
        } else {
            throw TaskArgumentError("Task " + task + " missing required argument '" + parameter.name + "'");
        }
    }
    return bound;
}

}  // namespace vesk_core::tasks
