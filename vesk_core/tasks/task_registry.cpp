/*
 * Holds task definitions and a weak reference to the current application behind one shared mutex:
 * add and set_current_app lock it exclusively, the lookups share it. add checks a definition
 * before storing it, so find hands out only definitions with a name, a body and well-ordered
 * parameters.
 */
#include "vesk_core/tasks/task_registry.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace vesk_core::tasks {

TaskRegistry& TaskRegistry::instance() {
    // Built on the first call, so registrars in any source file can use it during static
    // initialisation, whatever order they run in.
    static TaskRegistry registry;
    return registry;
}

void TaskRegistry::add(TaskDefinition definition) {
    if (definition.name.empty()) throw std::logic_error("A task needs a name");
    if (!definition.body) throw std::logic_error("Task " + definition.name + " has no body");
    std::set<std::string> seen;
    bool defaults_started = false;
    for (const auto& parameter : definition.parameters) {
        if (!seen.insert(parameter.name).second) {
            throw std::logic_error("Task " + definition.name + " declares parameter " + parameter.name + " twice");
        }
        // Parameters a, b=1 pass; a=1, b throws, because positional arguments fill in order and
        // could not reach b without giving a.
        if (parameter.default_value) {
            defaults_started = true;
        } else if (defaults_started) {
            throw std::logic_error("Task " + definition.name + ": parameter " + parameter.name +
                                   " without default follows one with a default");
        }
    }
    std::unique_lock lock(mutex_);
    // Copied first, because the definition is moved away in the emplace below.
    const std::string name = definition.name;
    if (tasks_.count(name)) throw std::logic_error("Task " + name + " is registered twice");
    tasks_.emplace(name, std::make_unique<TaskDefinition>(std::move(definition)));
}

const TaskDefinition* TaskRegistry::find(const std::string& name) const {
    std::shared_lock lock(mutex_);
    const auto it = tasks_.find(name);
    return it == tasks_.end() ? nullptr : it->second.get();
}

std::vector<std::string> TaskRegistry::names() const {
    std::shared_lock lock(mutex_);
    std::vector<std::string> names;
    names.reserve(tasks_.size());
    for (const auto& [name, definition] : tasks_) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

void TaskRegistry::set_current_app(const std::shared_ptr<TaskApp>& app) {
    std::unique_lock lock(mutex_);
    current_app_ = app;
}

std::shared_ptr<TaskApp> TaskRegistry::current_app() const {
    std::shared_lock lock(mutex_);
    // The caller gets shared ownership, so the application stays alive while the result is held.
    auto app = current_app_.lock();
    if (!app) throw std::runtime_error("No task-queue application is running");
    return app;
}

std::shared_ptr<TaskApp> current_app() { return TaskRegistry::instance().current_app(); }

}  // namespace vesk_core::tasks
