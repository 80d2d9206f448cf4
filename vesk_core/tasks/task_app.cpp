/*
 * Checks task calls against the registry and hands them to the engine, which does the queueing.
 * send and chord both build their messages through checked_message, so a bad call throws before
 * the engine is given anything to queue; apply goes to apply_locally instead. The engine is
 * attached during construction and shut down in the destructor, so it can use this object in
 * between.
 */
#include "vesk_core/tasks/task_app.hpp"

#include "vesk_core/log/log.hpp"
#include "vesk_core/tasks/arguments.hpp"
#include "vesk_core/tasks/executor.hpp"
#include "vesk_core/tasks/task_errors.hpp"

namespace vesk_core::tasks {

TaskApp::TaskApp(std::shared_ptr<ConfigService> config_service, std::shared_ptr<cache::CacheService> cache_service,
                 std::unique_ptr<TaskEngine> engine, const TaskRegistry& registry)
    : config_service_(std::move(config_service)),
      cache_service_(std::move(cache_service)),
      registry_(registry),
      engine_(std::move(engine)) {
    if (!engine_) throw std::invalid_argument("A task application needs an engine");
    // Attached last, when the other members are already set, because the engine receives a
    // reference to this object.
    engine_->attach(*this);
}

TaskApp::~TaskApp() {
    try {
        // An exception leaving a destructor would end the process, so a failed shutdown is logged
        // instead.
        engine_->shutdown();
    } catch (const std::exception& error) {
        log::get("vesk_core.tasks")->error("Stopping the task engine failed: {}", error.what());
    }
}

TaskMessage TaskApp::checked_message(const Signature& signature, std::size_t leading) const {
    const TaskDefinition* definition = registry_.find(signature.task);
    if (definition == nullptr) throw UnknownTaskError("Unknown task: " + signature.task);
    TaskMessage message = TaskMessage::from_signature(signature);
    Json args = Json::array();
    // Nulls stand in for values the queue adds later: with leading 1 and args [5], [null, 5] is
    // bound. The padded list serves the check alone; the message keeps [5].
    for (std::size_t i = 0; i < leading; ++i) args.push_back(nullptr);
    for (const auto& arg : message.args) args.push_back(arg);
    bind_arguments(*definition, std::move(args), message.kwargs);
    dump_json(message.to_json());  // refuses text that is not UTF-8 before anything is queued
    message.budget = engine_->share_call_budget();
    return message;
}

std::string TaskApp::send(const Signature& signature) {
    TaskMessage message = checked_message(signature, 0);
    engine_->send(message);
    return message.id;
}

Json TaskApp::apply(const Signature& signature) { return apply_locally(*this, signature); }
Json TaskApp::apply(Signature&& signature) { return apply_locally(*this, std::move(signature)); }

std::string TaskApp::chord(const std::vector<Signature>& header, const Signature& callback,
                           const std::optional<Signature>& on_error) {
    ChordPlan plan;
    plan.id = new_task_id();
    plan.callback = checked_message(callback, 1);
    if (on_error) plan.error_hook = checked_message(*on_error, 1);
    plan.members.reserve(header.size());
    for (std::size_t i = 0; i < header.size(); ++i) {
        TaskMessage member = checked_message(header[i], 0);
        member.chord = ChordLink{plan.id, i};
        plan.members.push_back(std::move(member));
    }
    // Callback, error hook and members have all been checked by now, so one bad signature leaves
    // nothing queued.
    engine_->start_chord(plan);
    return plan.id;
}

std::vector<Json> TaskApp::ping(std::chrono::milliseconds timeout) { return engine_->ping(timeout); }

std::optional<TaskResult> TaskApp::result(const std::string& task_id) { return engine_->result(task_id); }

}  // namespace vesk_core::tasks
