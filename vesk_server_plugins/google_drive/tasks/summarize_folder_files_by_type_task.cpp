#include "vesk_server_plugins/google_drive/tasks/summarize_folder_files_by_type_task.hpp"

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/tasks/executor.hpp"
#include "vesk_core/tasks/task.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_core/helpers/answer_members.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_server_plugins/common/cache.hpp"
#include "vesk_server_plugins/common/callback.hpp"
#include "vesk_server_plugins/common/kept_failure.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google_drive/constants/summarize_folder_files.hpp"
#include "vesk_server_plugins/google_drive/helper/summarize_all_files.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"
#include "vesk_server_plugins/google_drive/utils/auth_hand_off.hpp"
#include "vesk_server_plugins/google_drive/utils/drive_query.hpp"
#include "vesk_server_plugins/google_drive/utils/folder_walk_limits.hpp"
#include "vesk_server_plugins/google_drive/utils/summarize_folder_files.hpp"

namespace vesk_server_plugins::google_drive::tasks {

using vesk_core::Json;
namespace c = constants;

namespace {

constexpr std::string_view kDriveFolderMime = "application/vnd.google-apps.folder";

spdlog::logger& folder_task_log() {
    static const auto logger = vesk_core::log::get("google_drive.tasks.summarize_folder_files_by_type_task");
    return *logger;
}

bool is_folder_marker(const Json& value) {
    return value.is_string() && value.get_ref<const std::string&>() == c::GOOGLE_DRIVE_SUMMARIZE_FOLDER_TOTAL_FILES_PROCESSING_VALUE;
}

// The rebuilt hand-off, but with the credentials object the walk already holds: so a
// token that object renewed is used again instead of being renewed once per folder.
class HeldGoogleCredentials final : public google::auth::GoogleCredentials {
public:
    explicit HeldGoogleCredentials(const google::auth::GoogleCredentials& rebuilt)
        : GoogleCredentials(rebuilt.token(), rebuilt.refresh_token(), rebuilt.expiry_text(), rebuilt.config()),
          held_(rebuilt.get_credentials()) {}

    std::shared_ptr<google::oauth::Credentials> get_credentials() const override { return held_; }

private:
    std::shared_ptr<google::oauth::Credentials> held_;
};

// One task's walk: who it counts for, where it keeps its entries, and the credential it
// holds between folders. The folders being walked are a list on the heap, not frames of
// the stack: Drive's answers decide how deep the walk goes.
class FolderWalk {
public:
    FolderWalk(std::string email, vesk_core::tasks::TaskApp& app)
        : email_(std::move(email)), app_(app), cache_(*app.cache_service()), config_(app.config_service()) {}

    Json walk(const std::string& folder_id) {
        try {
            enter(folder_id);
            while (true) {
                const Json* item = next_item(path_.back());
                if (item == nullptr) {
                    Json summary = finish_innermost();
                    if (path_.empty()) return summary;
                    add_counts(path_.back().summary, summary);
                    continue;
                }
                const std::string* mime = vesk_core::helpers::answered_optional_text(*item, "mimeType", "Google Drive",
                                                                                     "a file of a folder listing");
                const std::string_view type = mime != nullptr ? *mime : std::string_view{};
                if (type != kDriveFolderMime) {
                    helper::add_file_type_count(path_.back().summary, helper::get_file_type_category(type));
                    continue;
                }
                const std::string id = vesk_core::helpers::answered_text(*item, "id", "Google Drive", "a file of a folder listing");
                if (auto known = known_summary(id)) {
                    add_counts(path_.back().summary, *known);
                } else {
                    enter(id);
                }
            }
        } catch (...) {
            // Every folder still open, the innermost first, loses its entry; when a limit
            // stopped the walk, the folder it was asked for keeps the failure instead (a
            // folder inside was only where the walk's bounds ran out).
            const auto limit = common::limit_failure_text(std::current_exception());
            for (auto folder = path_.rbegin(); folder != path_.rend(); ++folder) {
                try {
                    if (limit && std::next(folder) == path_.rend()) {
                        cache_.set(folder->key, common::kept_failure_value(*limit),
                                   common::count_failure_ttl(config_.get()));
                    } else {
                        cache_.delete_key(folder->key);
                    }
                } catch (const std::exception& error) {
                    folder_task_log().error("Could not remove the entry of folder {}: {}", folder->folder_id,
                                            vesk_core::log::log_text_of(error));
                }
            }
            throw;
        }
    }

private:
    // A folder being walked: its entry, its listing, the page being read and what it has
    // counted.
    struct OpenFolder {
        OpenFolder(std::string id, std::string entry, services::DrivePages listing)
            : folder_id(std::move(id)), key(std::move(entry)), pages(std::move(listing)) {}

        std::string folder_id;
        std::string key;
        services::DrivePages pages;
        std::optional<Json> page;
        std::size_t next = 0;  // the next item of the page
        Json summary = Json::object();
    };

    // Opens the folder's listing, one level below the innermost open folder, and marks its
    // entry. Nothing is asked of Drive before the first page is read.
    void enter(const std::string& folder_id) {
        limits_.meet(path_.size());
        const services::GoogleDriveFileService files(credentials_for_folder());
        const OpenFolder& folder = path_.emplace_back(
            folder_id, utils::get_summarize_files_cache_key(email_, folder_id),
            files.list_files_iterate(
                Json{{"q", "trashed = false and " + utils::drive_query_literal(folder_id) + " in parents"},
                     {"spaces", "drive"},
                     {"pageSize", 100},
                     {"fields", "nextPageToken, kind, incompleteSearch, files(id, mimeType)"}}));
        open_.insert(folder_id);
        cache_.set(folder.key, std::string(c::GOOGLE_DRIVE_SUMMARIZE_FOLDER_TOTAL_FILES_PROCESSING_VALUE),
                   c::GOOGLE_DRIVE_SUMMARIZE_FOLDER_TOTAL_FILES_CACHE_TTL);
    }

    // The folder's next listed item, reading its next page when one is used up; none at
    // the end of its listing.
    static const Json* next_item(OpenFolder& folder) {
        while (true) {
            if (folder.page) {
                const Json* listed = vesk_core::helpers::answered_optional_list(*folder.page, "files", "Google Drive",
                                                                               "a page of a folder listing");
                if (listed != nullptr && folder.next < listed->size()) return &(*listed)[folder.next++];
            }
            folder.page = folder.pages.next();
            folder.next = 0;
            if (!folder.page) return nullptr;
        }
    }

    // Stores the innermost folder's summary, hands its callbacks over and closes it.
    Json finish_innermost() {
        OpenFolder& folder = path_.back();
        cache_.set(folder.key, common::serialize_cache_data(folder.summary),
                   c::GOOGLE_DRIVE_SUMMARIZE_FOLDER_TOTAL_FILES_CACHE_TTL);
        hand_over_callbacks(folder.key, folder.folder_id);
        Json summary = std::move(folder.summary);
        open_.erase(folder.folder_id);
        // Every walked folder's summary is kept until the walk ends: kept for the call too.
        vesk_core::threading::keep_call_bytes(vesk_core::helpers::json_tree_bytes(summary) +
                                                  vesk_core::helpers::tree_cost::string_bytes(folder.folder_id.size()),
                                              "Google Drive");
        walked_.emplace(folder.folder_id, summary);
        path_.pop_back();
        return summary;
    }

    static void add_counts(Json& summary, const Json& counts) {
        for (const auto& [category, count] : counts.items()) {
            if (count.is_number_integer()) helper::add_file_type_count(summary, category, count.get<long long>());
        }
    }

    // What a sub-folder adds without being walked here, or none when it must be walked.
    std::optional<Json> known_summary(const std::string& folder_id) {
        // A folder being walked further up (one that is its own descendant, through a
        // second parent) adds nothing; one this walk has counted is not listed again.
        if (open_.count(folder_id) > 0) return Json::object();
        if (const auto counted = walked_.find(folder_id); counted != walked_.end()) return counted->second;
        auto cached =
            read_folder_summary_waiting(cache_, utils::get_summarize_files_cache_key(email_, folder_id),
                                        c::GOOGLE_DRIVE_SUMMARIZE_FOLDER_CACHE_RETRY_COUNT,
                                        c::GOOGLE_DRIVE_SUMMARIZE_FOLDER_CACHE_RETRY_DELAY_SECONDS);
        // An empty summary is listed again; so is anything that is no summary at all.
        if (cached && cached->is_object() && !cached->empty()) return cached;
        return std::nullopt;
    }

    const google::auth::GoogleCredentials& credentials_for_folder() {
        const auto rebuilt = google::auth::GoogleCredentials::from_json(
            utils::load_auth_hand_off(cache_, *config_, email_), config_);
        const auto& refresh_token = rebuilt->refresh_token();
        const bool same_grant = held_ && refresh_token && !refresh_token->empty() && held_refresh_token_ == refresh_token;
        if (!same_grant) {
            held_ = std::make_unique<HeldGoogleCredentials>(*rebuilt);
            held_refresh_token_ = refresh_token;
        }
        return *held_;
    }

    void hand_over_callbacks(const std::string& key, const std::string& folder_id) {
        const auto urls = common::get_callback_urls(cache_, key);
        if (urls.empty()) return;
        common::delete_callback_urls(cache_, key);
        app_.send(vesk_core::tasks::signature(std::string(RETURN_FOLDER_SUMMARY_TASK), Json::array({email_, folder_id, urls})));
    }

    std::string email_;
    vesk_core::tasks::TaskApp& app_;
    const vesk_core::cache::CacheService& cache_;
    std::shared_ptr<vesk_core::ConfigService> config_;
    std::unique_ptr<HeldGoogleCredentials> held_;
    std::optional<std::string> held_refresh_token_;
    utils::FolderWalkLimits limits_;
    std::vector<OpenFolder> path_;                  // the folders being walked, outermost first
    std::unordered_set<std::string> open_;          // the ids on that path
    std::unordered_map<std::string, Json> walked_;  // the folders counted, with their summaries
};

std::pair<Json, std::vector<std::string>> folder_summary_payload(vesk_core::tasks::Task& task, const std::string& email,
                                                                 const std::string& folder_id,
                                                                 const std::vector<std::string>& callback_urls) {
    const auto& cache = *task.app().cache_service();
    const std::string key = utils::get_summarize_files_cache_key(email, folder_id);
    const auto cached = cache.get(key);
    if (!cached || cached->empty()) {
        return {Json{{"folder_id", folder_id}, {"error", "No cached result found"}, {"status", "error"}}, {}};
    }
    if (const auto failure = common::kept_failure_of(*cached)) {
        return {Json{{"folder_id", folder_id}, {"error", *failure}, {"status", "error"}}, {}};
    }
    Json summary = common::deserialize_cache_data(*cached);
    if (is_folder_marker(summary)) {
        // A new count of this folder began after this delivery was queued: its callers
        // wait for that count, which serves the list when it finishes.
        if (!callback_urls.empty()) {
            common::save_callback_urls(cache, key, callback_urls, common::callback_urls_ttl(*task.app().config_service()));
        }
        return {Json{{"is_processing", true}, {"folder_id", folder_id}, {"summary", Json::object()}}, {}};
    }
    if (!callback_urls.empty()) folder_task_log().info("Sending folder summary for folder ID: {}", folder_id);
    return {Json{{"folder_id", folder_id}, {"summary", std::move(summary)}}, callback_urls};
}

}  // namespace

std::optional<Json> read_folder_summary_waiting(const vesk_core::cache::CacheService& cache, const std::string& key,
                                                int attempts, std::chrono::milliseconds pause) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const auto cached = cache.get(key);
        if (!cached || cached->empty()) return std::nullopt;
        Json value = common::deserialize_cache_data(*cached);
        if (!is_folder_marker(value)) return value;
        std::this_thread::sleep_for(pause);
    }
    return std::nullopt;
}

Json summarize_folder_files_by_type_task(vesk_core::tasks::Task& task, const Json& arguments) {
    const std::string folder_id = arguments.at("folder_id").get<std::string>();
    const std::string email = arguments.at("email").get<std::string>();
    folder_task_log().info("Start processing folder files ID: {}", folder_id);
    // A failure is logged once, by whoever ran the task: the worker, or the request that
    // ran it in place of one.
    FolderWalk walk(email, task.app());
    Json summary = walk.walk(folder_id);
    folder_task_log().info("Finish processing folder files ID: {}", folder_id);
    return Json{{"folder_id", folder_id}, {"summary", std::move(summary)}};
}

void forget_folder_count(vesk_core::tasks::TaskApp& app, const Json& arguments) {
    const auto& cache = *app.cache_service();
    const std::string key = utils::get_summarize_files_cache_key(arguments.at("email").get<std::string>(),
                                                                 arguments.at("folder_id").get<std::string>());
    // Only the marker goes: a summary stored meanwhile (by another count) stays.
    const auto cached = cache.get(key);
    if (cached && is_folder_marker(common::deserialize_cache_data(*cached))) cache.delete_key(key);
}

Json return_folder_summary(vesk_core::tasks::Task& task, const Json& arguments) {
    const auto deliver = common::with_callbacks(&folder_summary_payload);
    return deliver(task, arguments.at("email").get<std::string>(), arguments.at("folder_id").get<std::string>(),
                   common::parse_callback_urls(arguments.at("callback_urls")));
}

namespace {

const vesk_core::tasks::TaskRegistrar summarize_folder_task_registrar{
    {.name = std::string(SUMMARIZE_FOLDER_FILES_BY_TYPE_TASK),
     .parameters = {"folder_id", "email"},
     .options = {.max_retries = c::GOOGLE_DRIVE_SUMMARIZE_FOLDER_TASK_MAX_RETRY,
                 .default_retry_delay = c::GOOGLE_DRIVE_SUMMARIZE_FOLDER_CACHE_RETRY_DELAY_SECONDS,
                 .count_requests = utils::FOLDER_COUNT_MAX_REQUESTS},
     .body = &summarize_folder_files_by_type_task,
     .on_given_up = &forget_folder_count}};

const vesk_core::tasks::TaskRegistrar return_folder_summary_registrar{
    {.name = std::string(RETURN_FOLDER_SUMMARY_TASK),
     .parameters = {"email", "folder_id", "callback_urls"},
     .options = {},
     .body = &return_folder_summary}};

}  // namespace

}  // namespace vesk_server_plugins::google_drive::tasks
