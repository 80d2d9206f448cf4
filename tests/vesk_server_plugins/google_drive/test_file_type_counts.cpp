// The file-type categories and the whole-Drive count against the fake Drive.
#include <gtest/gtest.h>

#include "drive_counts_fixture.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http/background_tasks.hpp"
#include "vesk_server_plugins/google/services/user_info.hpp"
#include "vesk_server_plugins/google_drive/helper/summarize_all_files.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"

namespace drive_counts_test {

namespace helper = vesk_server_plugins::google_drive::helper;
using vesk_server_plugins::google::services::GoogleUserInfoService;
using vesk_server_plugins::google_drive::services::GoogleDriveFileService;

// The lookup compares the text as it stands: upper case, a charset parameter or a leading space is
// enough to turn a known type into "others".
TEST(FileTypeCategories, ExactTextDecidesTheCategory) {
    const std::pair<const char*, const char*> cases[] = {
        {"text/markdown", "documents"},
        {"application/msword", "documents"},
        {"application/pdf", "documents"},
        {"text/csv", "spreadsheets"},
        {"application/vnd.google-apps.presentation", "presentations"},
        {"application/vnd.google-apps.form", "forms_and_templates"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.template", "forms_and_templates"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.template", "forms_and_templates"},
        {"text/html", "others"},
        {"application/vnd.google-apps.drawing", "others"},
        {"application/vnd.google-apps.shortcut", "others"},
        {"application/vnd.google-apps.folder", "others"},
        {"image/png", "others"},
        {"APPLICATION/PDF", "others"},
        {"text/plain; charset=utf-8", "others"},
        {" text/plain", "others"},
        {"", "others"},
    };
    for (const auto& [mime, category] : cases) EXPECT_EQ(helper::get_file_type_category(mime), category) << mime;

    std::map<std::string, int> per_category;
    // "others" has no entries in the table; it is what a failed lookup answers. The four real
    // categories add up to the table's size: 8 + 5 + 4 + 3 = 20.
    for (const auto& [mime, category] : helper::MIMETYPE_TO_FILE_TYPE()) ++per_category[std::string(category)];
    EXPECT_EQ(helper::MIMETYPE_TO_FILE_TYPE().size(), 20u);  // markdown once
    EXPECT_EQ(per_category, (std::map<std::string, int>{
                                {"documents", 8}, {"spreadsheets", 5}, {"presentations", 4}, {"forms_and_templates", 3}}));
}

class WholeDriveCount : public DriveCounts {
protected:
    // Builds both services afresh on each call, so what one call leaves for the next lies in the
    // cache and in the task queue passed in.
    Json summarize(vesk_core::http::BackgroundTasks& tasks) {
        return helper::summarize_total_files_by_type(GoogleDriveFileService(*credentials_),
                                                     GoogleUserInfoService(*credentials_), cache_, &tasks);
    }
    // Runs the queued jobs on the test's own thread, so the count is finished when this returns.
    // take() hands the jobs over, and an exception from a job passes through to the caller.
    static void run(vesk_core::http::BackgroundTasks& tasks) {
        for (auto& task : tasks.take()) task();
    }
    // The account's address ends the key, which keeps the counts of different accounts apart.
    const std::string key_ = "google_drive_summarize_total_files_by_type_ada@example.com";
};

// The answer while a count is pending. A finished answer has the same three totals but no
// is_processing.
const Json kProcessing{{"is_processing", true},
                       {"total_all_files", Json::object()},
                       {"total_my_drive_files", Json::object()},
                       {"total_shared_with_me_files", Json::object()}};

// Walks one count through its whole life: marker and job, a second request while it is pending,
// the job itself, then the answer read from the cache.
TEST_F(WholeDriveCount, MarksTheKeyHandsOverOneJobAndAnswersTheStoredResult) {
    const auto projects = folder("projects", "root");
    const auto archive = folder("arch'ive\\2020", projects);  // quotes in an id stay inside its literal
    file("application/vnd.google-apps.document", "root");
    file("application/vnd.google-apps.spreadsheet", projects);
    file("application/pdf", archive);
    file("application/vnd.google-apps.shortcut", archive);
    file("application/pdf", archive, Json{{"trashed", true}});
    // Grace's folder, shared with Ada: what lies in it is shared with her, not in her My Drive.
    const auto shared = drive().add_file(Json{{"id", "graces"}, {"mimeType", kFolderMime}, {"parents", {"0AGracesRoot"}},
                                             {"owners", {{{"emailAddress", "grace@example.com"}}}}});
    // Ada needs a permission on the folder and another on the file in it for both to be visible to
    // her.
    drive().add_permission(shared, Json{{"type", "user"}, {"role", "reader"}, {"emailAddress", kAda}});
    const auto in_shared = drive().add_file(
        Json{{"mimeType", "text/csv"}, {"parents", {shared}}, {"owners", {{{"emailAddress", "grace@example.com"}}}}});
    drive().add_permission(in_shared, Json{{"type", "user"}, {"role", "reader"}, {"emailAddress", kAda}});
    // The parent is not among the folders found under her root, so this counts as shared with her.
    // The PDF below, with no parent at all, is counted the same way.
    file("image/png", "0ASomeoneElsesFolder");
    drive().add_file(Json{{"mimeType", "application/pdf"}, {"parents", Json::array()}});

    vesk_core::http::BackgroundTasks tasks;
    EXPECT_EQ(summarize(tasks), kProcessing);
    EXPECT_EQ(cache_->get(key_), "processing");
    EXPECT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(drive_requests().empty()) << "nothing is counted before the answer";

    // A separate queue, so that its emptiness shows the second request handed over nothing. The
    // answer alone could not tell, being the same both times.
    vesk_core::http::BackgroundTasks again;
    EXPECT_EQ(summarize(again), kProcessing);
    EXPECT_TRUE(again.empty()) << "a running count is not started twice";

    run(tasks);
    const Json counted = summarize(again);
    EXPECT_TRUE(again.empty());
    // My Drive holds the document and the archived PDF (documents 2), one spreadsheet and the
    // shortcut (others 1). Shared are the CSV, the image and the PDF without a parent. Together
    // that is 3, 2 and 2; the trashed PDF and the folders count nowhere.
    const Json expected{
        {"total_all_files", {{"documents", 3}, {"spreadsheets", 2}, {"others", 2}}},
        {"total_shared_with_me_files", {{"spreadsheets", 1}, {"others", 1}, {"documents", 1}}},
        {"total_my_drive_files", {{"documents", 2}, {"spreadsheets", 1}, {"others", 1}}}};
    EXPECT_EQ(counted, expected) << counted.dump();

    // One root lookup, one child listing per My Drive folder (root, projects, archive),
    // one page per 100 files; each with exactly its parameters.
    const auto sent = drive_requests();
    // 1 root lookup + 3 child listings + 1 page for the seven files = 5.
    ASSERT_EQ(sent.size(), 5u);
    using Query = std::vector<std::pair<std::string, std::string>>;
    // Files name their parent by its real id, not by the alias "root". The lookup reads that id
    // from the parents of something lying in the root, and the walk starts from it.
    EXPECT_EQ(sent[0].query, (Query{{"q", "'root' in parents"}, {"spaces", "drive"}, {"fields", "files(parents)"}}));
    const auto children_of = [](const std::string& literal) {
        return Query{{"q", literal + " in parents and mimeType = 'application/vnd.google-apps.folder' and trashed = false"},
                     {"spaces", "drive"},
                     {"fields", "nextPageToken, kind, incompleteSearch, files(id)"}};
    };
    EXPECT_EQ(sent[1].query, children_of("'0AFakeMyDriveRoot'"));
    EXPECT_EQ(sent[2].query, children_of("'projects'"));
    // In the query the quote and the backslash of the id each get a backslash in front:
    // arch'ive\2020 is sent as arch\'ive\\2020. Unescaped, the quote would end the literal early.
    EXPECT_EQ(sent[3].query, children_of("'arch\\'ive\\\\2020'"));
    // The file listing has no parent condition. One pass fetches every file's type and parents,
    // and the split between My Drive and shared is made from the folder ids gathered before.
    EXPECT_EQ(sent[4].query, (Query{{"q", "trashed = false and mimeType != 'application/vnd.google-apps.folder'"},
                                    {"spaces", "drive"},
                                    {"pageSize", "100"},
                                    {"fields", "nextPageToken, kind, incompleteSearch, files(mimeType, parents)"}}));
}

TEST_F(WholeDriveCount, AFailedJobRemovesTheKeySoTheNextRequestStartsAgain) {
    file("application/pdf", "root");
    vesk_core::http::BackgroundTasks tasks;
    summarize(tasks);
    drive().fail_after(1, 500, R"({"error": {"code": 500, "message": "Backend Error"}})");
    auto jobs = tasks.take();
    // The job must do both: let the error out to whoever runs it, and remove its marker on the
    // way.
    EXPECT_ANY_THROW(jobs.at(0)());
    EXPECT_FALSE(cache_->get(key_).has_value());

    vesk_core::http::BackgroundTasks next;
    EXPECT_EQ(summarize(next), kProcessing);
    // This is the check that proves a restart. A leftover marker would also answer "processing",
    // but with no job queued.
    EXPECT_EQ(next.size(), 1u);
}

TEST_F(WholeDriveCount, AnEmptyDriveAndAnEmptyCachedValue) {
    cache_->set(key_, "", 60);  // counts as no entry
    vesk_core::http::BackgroundTasks tasks;
    EXPECT_EQ(summarize(tasks), kProcessing);
    run(tasks);
    // Categories without files are left out rather than given as 0. With nothing in the root the
    // lookup finds no parent to read an id from, and the job must still finish and store its
    // result.
    EXPECT_EQ(summarize(tasks), (Json{{"total_all_files", Json::object()},
                                      {"total_shared_with_me_files", Json::object()},
                                      {"total_my_drive_files", Json::object()}}));
}

TEST_F(WholeDriveCount, RefusesBeforeTouchingGoogleOrTheCache) {
    vesk_core::http::BackgroundTasks tasks;
    try {
        // The missing cache is refused before the account's address is looked up, which the empty
        // userinfo log below confirms.
        helper::summarize_total_files_by_type(GoogleDriveFileService(*credentials_), GoogleUserInfoService(*credentials_),
                                              nullptr, &tasks);
        FAIL();
    } catch (const vesk_core::ValueError& error) {
        EXPECT_STREQ(error.what(), "cache_service and background_tasks are required");
    }
    EXPECT_TRUE(google_.requests_to("/oauth2/v2/userinfo").empty());

    // An account whose profile carries no address would share one entry with every other.
    google_.set_userinfo(kAda, Json{{"id", "1001"}, {"verified_email", false}});
    try {
        summarize(tasks);
        FAIL();
    } catch (const vesk_core::VeskException& error) {
        EXPECT_EQ(error.status_code(), 502);
        EXPECT_EQ(error.message(), "Google did not return the account's e-mail address");
    }
    // The prefix alone is the key an empty address would produce.
    EXPECT_FALSE(cache_->get("google_drive_summarize_total_files_by_type_").has_value());
    // The same queue served both refused calls, so this covers the two of them.
    EXPECT_TRUE(tasks.empty());
}

}  // namespace drive_counts_test
