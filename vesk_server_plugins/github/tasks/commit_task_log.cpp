/*
 * Builds the logger on the first call and hands every later caller a reference to that same one.
 */
#include "vesk_server_plugins/github/tasks/commit_task_log.hpp"

#include "vesk_core/log/log.hpp"

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

spdlog::logger& commit_task_log() {
    static const auto logger = vesk_core::log::get("github.tasks.get_all_pr_commits_task");
    return *logger;
}

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
