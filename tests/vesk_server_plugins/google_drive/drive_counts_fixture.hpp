#pragma once
// The Drive counts against the fake Google: a caller's credential (ada@example.com), the
// host's cache, a data folder for the secret key and the process's task application
// (in-process engine unless a test builds its own).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fakes/google_server.hpp"
#include "support/redis_tasks.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/tasks/make_task_app.hpp"
#include "vesk_core/tasks/task_message.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"

namespace drive_counts_test {

using vesk_core::Json;
inline constexpr const char* kAda = "ada@example.com";
inline constexpr const char* kFolderMime = "application/vnd.google-apps.folder";

// A folder for the generated secret key, removed afterwards.
struct DataFolder {
    DataFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vesk-drive-counts-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        path = pattern;
    }
    ~DataFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

class DriveCounts : public ::testing::Test {
protected:
    DriveCounts() : config_(std::make_shared<vesk_core::ConfigService>()) {
        for (const auto& [key, value] : google_.settings()) config_->set_override(key, value);
        config_->set_override("VESK_DATA_DIR", data_.path);
        sign_in(kAda);
    }

    // The caller's credential, for `email`, who owns My Drive and the files added after.
    void sign_in(const std::string& email) {
        email_ = email;
        google_.drive().set_default_owner(email);
        tokens_ = google_.issue_tokens(email);
        credentials_ = std::make_shared<vesk_server_plugins::google::auth::GoogleCredentials>(
            tokens_.access_token, tokens_.refresh_token, std::nullopt, config_);
    }

    // The process's task application on the in-process engine: no worker answers.
    void use_local_task_app() { app_ = vesk_core::tasks::make_task_app(config_, cache_); }
    // The cache and the task application on Redis, under a task prefix of this run's own
    // (the database is shared with other tests); the prefix. The caller is then a user of
    // this run's own too (email_), so that no other test's counts and credential hand-off,
    // all keyed by the user's address, meet this one's in the shared cache.
    std::string use_redis_task_app(const std::string& redis_url) {
        auto redis_side = vesk_test::use_redis_tasks(config_, redis_url);
        cache_ = std::move(redis_side.cache);
        app_ = std::move(redis_side.app);
        sign_in("ada-" + vesk_core::tasks::new_task_id() + "@example.com");
        return redis_side.prefix;
    }

    vesk_test::FakeDriveStore& drive() { return google_.drive(); }
    // "root" is the caller's My Drive, under the id Drive gives it.
    static std::string parent_id(const std::string& parent) {
        return parent == "root" ? vesk_test::FakeDriveStore::kRootId : parent;
    }
    std::string folder(const std::string& id, const std::string& parent) {
        return drive().add_file(
            Json{{"id", id}, {"name", id}, {"mimeType", kFolderMime}, {"parents", {parent_id(parent)}}});
    }
    std::string file(const std::string& mime, const std::string& parent, Json extra = Json::object()) {
        Json meta{{"name", "f"}, {"mimeType", mime}, {"parents", {parent_id(parent)}}};
        for (const auto& [key, value] : extra.items()) meta[key] = value;
        return drive().add_file(std::move(meta));
    }

    std::vector<vesk_test::RecordedRequest> drive_requests() const {
        std::vector<vesk_test::RecordedRequest> out;
        for (const auto& request : google_.requests()) {
            if (request.path.find("/drive/v3/") != std::string::npos) out.push_back(request);
        }
        return out;
    }
    std::size_t refresh_grants() const {
        std::size_t count = 0;
        for (const auto& request : google_.requests_to("/token")) {
            if (request.form()["grant_type"] == "refresh_token") ++count;
        }
        return count;
    }

    vesk_test::FakeGoogleServer google_;
    DataFolder data_;
    std::shared_ptr<vesk_core::ConfigService> config_;
    std::shared_ptr<vesk_core::cache::CacheService> cache_ = vesk_core::cache::CacheService::in_memory();
    std::string email_;
    vesk_test::FakeGoogleServer::TokenPair tokens_;
    std::shared_ptr<vesk_server_plugins::google::auth::GoogleCredentials> credentials_;
    std::shared_ptr<vesk_core::tasks::TaskApp> app_;
};

}  // namespace drive_counts_test
