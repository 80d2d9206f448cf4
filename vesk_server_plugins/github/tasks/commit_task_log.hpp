#pragma once
// The logger of the commit search's tasks, one for all the files of the module.
#include <spdlog/logger.h>

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

spdlog::logger& commit_task_log();

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
