#pragma once
// The commit search's tasks against the fake GitHub: alice's token, the host's cache, a
// data folder for the secret key and an in-process task application (a test may build
// its own on Redis).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fakes/github_server.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/tasks/make_task_app.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/github/helper/token_digest.hpp"
#include "vesk_server_plugins/github/tasks/get_all_pr_commits_task.hpp"
#include "support/temp_dir.hpp"

namespace github_commit_tasks_test {

using vesk_core::Json;
namespace commit_tasks = vesk_server_plugins::github::tasks::get_all_pr_commits_task;

class CommitTasks : public ::testing::Test {
protected:
    CommitTasks() : config_(std::make_shared<vesk_core::ConfigService>()) {
        for (const auto& [key, value] : github_.settings()) config_->set_override(key, value);
        config_->set_override("VESK_DATA_DIR", data_.str());
        github_.add_user("alice", 1);
        token_ = github_.issue_token("alice");
        credential_ = std::make_unique<vesk_server_plugins::auth::BearerTokenAuthentication>(token_);
        digest_ = vesk_server_plugins::github::helper::token_digest(token_);
    }

    void use_local_task_app() { app_ = vesk_core::tasks::make_task_app(config_, cache_); }

    // A repository with three pull requests: #1 and #2 share the commit "shared".
    void seed_repository(const std::string& owner, const std::string& name) {
        using Fake = vesk_test::FakeGithubPullCommits;
        github_.add_repository(owner, name);
        const std::string full = owner + "/" + name;
        auto& pulls = github_.pull_commits();
        pulls.add_pull_request(full, 1, "closed", "alice", "2024-03-02",
                               {Fake::commit_item(full + "-a1", "alice", "Alice A"), Fake::commit_item(full + "-shared", "alice", "Alice A")});
        pulls.add_pull_request(full, 2, "open", "alice", "2024-03-10",
                               {Fake::commit_item(full + "-shared", "alice", "Alice A"), Fake::commit_item(full + "-b1", "bob", "Bob B")});
        pulls.add_pull_request(full, 3, "open", "alice", "2024-04-20", {Fake::commit_item(full + "-c1", "alice", "Alice A")});
    }

    void hand_off(const std::string& context_id) {
        commit_tasks::save_commit_search_credential(*cache_, *config_, context_id, *credential_);
    }

    std::optional<Json> entry(const std::string& repository, const commit_tasks::SearchFilters& filters) const {
        const auto text = cache_->get(
            vesk_server_plugins::github::entities::CommitSearchContext{repository, filters, {}, {}, false}.cache_key(digest_));
        if (!text) return std::nullopt;
        return Json::parse(*text);
    }

    vesk_test::FakeGithubServer github_;
    vesk_test::TempDir data_;
    std::shared_ptr<vesk_core::ConfigService> config_;
    std::shared_ptr<vesk_core::cache::CacheService> cache_ = vesk_core::cache::CacheService::in_memory();
    std::string token_;
    std::unique_ptr<vesk_server_plugins::auth::BearerTokenAuthentication> credential_;
    std::string digest_;
    std::shared_ptr<vesk_core::tasks::TaskApp> app_;
};

}  // namespace github_commit_tasks_test
