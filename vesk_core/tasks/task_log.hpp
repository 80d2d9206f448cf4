#pragma once
// The "vesk_core.tasks" logger the executor and the in-process engine write to.
namespace spdlog {
class logger;
}

namespace vesk_core::tasks {

spdlog::logger& task_log();

}  // namespace vesk_core::tasks
