// The two walks down Drive's folders (the whole-Drive count's and the folder count's)
// where Drive's answers loop or never end: each folder is listed once, and a tree past
// the walk's bounds fails the count as a failure of Drive does.
#include <gtest/gtest.h>

#include "drive_counts_fixture.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http/background_tasks.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_server_plugins/google/services/user_info.hpp"
#include "vesk_server_plugins/google_drive/helper/summarize_all_files.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"
#include "vesk_server_plugins/google_drive/tasks/summarize_folder_files_by_type_task.hpp"
#include "vesk_server_plugins/google_drive/utils/auth_hand_off.hpp"

namespace drive_counts_test {

namespace helper = vesk_server_plugins::google_drive::helper;
namespace drive_tasks = vesk_server_plugins::google_drive::tasks;
using vesk_server_plugins::google::services::GoogleUserInfoService;
using vesk_server_plugins::google_drive::services::GoogleDriveFileService;

class FolderWalks : public DriveCounts {
protected:
    FolderWalks() { use_local_task_app(); }

    // The whole-Drive count's job, run here; what it stored (none after a failure).
    std::optional<std::string> count_whole_drive(std::exception_ptr* failure = nullptr) {
        vesk_core::http::BackgroundTasks tasks;
        helper::summarize_total_files_by_type(GoogleDriveFileService(*credentials_),
                                              GoogleUserInfoService(*credentials_), cache_, &tasks);
        for (auto& job : tasks.take()) {
            try {
                job();
            } catch (...) {
                if (failure != nullptr) *failure = std::current_exception();
            }
        }
        return cache_->get("google_drive_summarize_total_files_by_type_ada@example.com");
    }
    Json count_folder(const std::string& folder_id) {
        vesk_server_plugins::google_drive::utils::save_auth_hand_off(*cache_, *config_, kAda, *credentials_);
        return app_->apply(vesk_core::tasks::signature(std::string(drive_tasks::SUMMARIZE_FOLDER_FILES_BY_TYPE_TASK),
                                                       Json::array({folder_id, kAda})));
    }
    static std::string message_of(const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const vesk_core::OutsideAnswerError& error) {
            return error.message();
        } catch (...) {
            return "not an OutsideAnswerError";
        }
    }
};

TEST_F(FolderWalks, FoldersMetTwiceAreListedOnce) {
    // "loop" is in My Drive and in "inner", which is in "loop"; "shared" is in both
    // "loop" and "inner".
    drive().add_file(Json{{"id", "loop"}, {"mimeType", kFolderMime},
                          {"parents", {vesk_test::FakeDriveStore::kRootId, "inner"}}});
    folder("inner", "loop");
    drive().add_file(Json{{"id", "shared"}, {"mimeType", kFolderMime}, {"parents", {"loop", "inner"}}});
    file("application/pdf", "shared");
    file("text/csv", "inner");

    const auto counted = count_whole_drive();
    ASSERT_TRUE(counted) << "the count failed";
    EXPECT_EQ(Json::parse(*counted)["total_my_drive_files"], (Json{{"documents", 1}, {"spreadsheets", 1}}));
    // The root lookup, one listing per folder (root, loop, inner, shared), the files.
    EXPECT_EQ(drive().list_calls(), 6u);

    // The folder count lists each folder once too; "shared" counts on both its paths,
    // "loop" inside "inner" on none.
    const std::size_t before = drive().list_calls();
    const Json summary = count_folder("loop");
    EXPECT_EQ(summary["summary"], (Json{{"documents", 2}, {"spreadsheets", 1}})) << summary.dump();
    EXPECT_EQ(drive().list_calls() - before, 3u);
}

TEST_F(FolderWalks, AWideTreeThatNeverEndsStopsTheWholeDriveCountAtItsFolderBound) {
    drive().set_endless_folders(5'000);
    const std::string too_many = "Google Drive kept answering with more folders; the folder walk was stopped at 100000 folders.";
    std::exception_ptr failure;
    EXPECT_EQ(count_whole_drive(&failure), "failed: " + too_many) << "the bound's failure is kept, no result";
    ASSERT_TRUE(failure);
    EXPECT_EQ(message_of(failure), too_many);
    // The root lookup and the listings that met 100,000 folders, 5,000 at a time.
    EXPECT_EQ(drive().list_calls(), 21u);
}

TEST_F(FolderWalks, ADeepTreeThatNeverEndsStopsBothWalksAtTheirDepth) {
    const std::string too_deep = "Google Drive nested folders deeper than 1000 levels; the folder walk was stopped.";
    drive().set_endless_folders(1);
    std::exception_ptr failure;
    EXPECT_EQ(count_whole_drive(&failure), "failed: " + too_deep);
    ASSERT_TRUE(failure);
    EXPECT_EQ(message_of(failure), too_deep);

    try {
        (void)count_folder("start");
        ADD_FAILURE() << "the folder count ended";
    } catch (const vesk_core::OutsideAnswerError& error) {
        EXPECT_EQ(error.message(), too_deep);
    }
    EXPECT_EQ(cache_->get("google_drive_summarize_folder_total_files_ada@example.com_start"), "failed: " + too_deep)
        << "the folder asked for keeps the bound's failure";
    EXPECT_FALSE(cache_->get("google_drive_summarize_folder_total_files_ada@example.com_start-0"))
        << "the folders inside keep no entry";
}

TEST_F(FolderWalks, AListedFolderWithoutATextIdFailsBothWalksNamingTheMember) {
    folder("inner", vesk_test::FakeDriveStore::kRootId);
    // The whole-Drive count first looks up the root (its answer's ids unread), then lists it.
    google_.answer_hostile_json("/drive/v3/files", "/files/0/id", vesk_test::HostileJson::kWrongType, 2);
    std::exception_ptr failure;
    EXPECT_FALSE(count_whole_drive(&failure));
    ASSERT_TRUE(failure);
    EXPECT_EQ(message_of(failure), "Google Drive answered a folder of a folder listing without a text 'id'.");

    google_.answer_hostile_json("/drive/v3/files", "/files/0/id", vesk_test::HostileJson::kWrongType);
    try {
        (void)count_folder(vesk_test::FakeDriveStore::kRootId);
        ADD_FAILURE() << "the folder count ended";
    } catch (const vesk_core::OutsideAnswerError& error) {
        EXPECT_EQ(error.message(), "Google Drive answered a file of a folder listing without a text 'id'.");
    }
}

}  // namespace drive_counts_test
