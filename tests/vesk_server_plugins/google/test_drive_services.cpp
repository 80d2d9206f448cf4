// The Drive v3 wrappers against the fake Drive: what reaches Drive, paging, uploads,
// content bytes and Drive's errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/google_server.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google/oauth/google_errors.hpp"
#include "vesk_server_plugins/google_drive/services/comments.hpp"
#include "vesk_server_plugins/google_drive/services/download.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"
#include "vesk_server_plugins/google_drive/services/permissions.hpp"

namespace drive_services_test {

using vesk_core::Json;
namespace services = vesk_server_plugins::google_drive::services;
using vesk_server_plugins::google::oauth::GoogleApiError;
using vesk_test::FakeDriveStore;

class DriveServices : public ::testing::Test {
protected:
    DriveServices() : config_(std::make_shared<vesk_core::ConfigService>()) {
        for (const auto& [key, value] : google_.settings()) config_->set_override(key, value);
        const auto tokens = google_.issue_tokens("ada@example.com");
        credentials_ = std::make_unique<vesk_server_plugins::google::auth::GoogleCredentials>(
            tokens.access_token, tokens.refresh_token, std::nullopt, config_);
    }

    FakeDriveStore& drive() { return google_.drive(); }
    services::GoogleDriveFileService files() const { return services::GoogleDriveFileService(*credentials_); }

    std::vector<vesk_test::RecordedRequest> drive_requests() const {
        std::vector<vesk_test::RecordedRequest> out;
        for (const auto& request : google_.requests()) {
            if (request.path.find("/drive/v3/") != std::string::npos) out.push_back(request);
        }
        return out;
    }

    vesk_test::FakeGoogleServer google_;
    std::shared_ptr<vesk_core::ConfigService> config_;
    std::unique_ptr<vesk_server_plugins::google::auth::GoogleCredentials> credentials_;
};

TEST_F(DriveServices, OnlyNullParametersAreDropped) {
    const auto id = drive().add_file(Json{{"name", "notes.txt"}, {"mimeType", "text/plain"}}, "hello");
    const Json params{{"fileId", id}, {"supportsAllDrives", false}, {"includeLabels", nullptr},
                      {"fields", "*"},  {"pageSize", 0},             {"q", ""}};
    const auto file = files().get_file(params);
    EXPECT_EQ(file.at("name"), "notes.txt");
    EXPECT_EQ(file.at("size"), "5");
    EXPECT_TRUE(params.contains("includeLabels"));  // the caller's map is untouched
    const auto sent = drive_requests().back();
    EXPECT_EQ(sent.path, "/drive/v3/files/" + id);
    EXPECT_EQ(sent.query_param("supportsAllDrives"), "false");
    EXPECT_EQ(sent.query_param("pageSize"), "0");
    EXPECT_EQ(sent.query_param("q"), "");
    EXPECT_FALSE(sent.has_query_param("includeLabels"));
    EXPECT_FALSE(sent.has_query_param("fileId"));

    google_.clear_requests();
    (void)files().list_files(Json{{"q", nullptr}, {"pageToken", nullptr}});
    EXPECT_TRUE(drive_requests().at(0).query.empty());
}

TEST_F(DriveServices, PagingAsksOnlyWhenConsumedAndStopsAtTheLastToken) {
    for (int i = 0; i < 5; ++i) drive().add_file(Json{{"name", "f" + std::to_string(i)}});
    auto pages = files().list_files_iterate(Json{{"pageSize", 2}, {"fields", "nextPageToken,files(id,name)"},
                                                 {"orderBy", "name"}, {"q", nullptr}});
    EXPECT_TRUE(drive_requests().empty());  // nothing is sent until the first page is asked
    std::vector<std::size_t> sizes;
    for (const auto& page : pages) sizes.push_back(page.at("files").size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 2, 1}));
    const auto sent = drive_requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_FALSE(sent[0].has_query_param("pageToken"));
    EXPECT_EQ(sent[2].query_param("pageToken"), "page-4");
    EXPECT_EQ(sent[2].query_param("orderBy"), "name");  // every page keeps the caller's parameters
    EXPECT_FALSE(pages.next().has_value());             // finished for good

    // A selection without nextPageToken gives one page.
    google_.clear_requests();
    auto single = files().list_files_iterate(Json{{"pageSize", 2}, {"fields", "files(id)"}});
    EXPECT_TRUE(single.next().has_value());
    EXPECT_FALSE(single.next().has_value());
    EXPECT_EQ(drive_requests().size(), 1u);
}

TEST_F(DriveServices, PagingEndsAtAnEmptyAnswerOrAnEmptyToken) {
    struct Case {
        const char* first_answer;
        std::size_t handed_out;
    };
    const Case cases[] = {{"{}", 0}, {R"({"files": [], "nextPageToken": ""})", 1},
                          {R"({"files": [], "nextPageToken": "page-0"})", 2}};
    for (const auto& item : cases) {
        drive().fail_next(200, item.first_answer);
        auto pages = files().list_files_iterate(Json::object());
        std::size_t count = 0;
        while (pages.next()) ++count;
        EXPECT_EQ(count, item.handed_out) << item.first_answer;
    }
}

TEST_F(DriveServices, UploadsCarryTheBytesMultipartOrResumable) {
    const std::string bytes("line one\r\n--not-a-boundary\0\xff end", 33);
    const auto folder = files().create_file(Json{{"body", {{"name", "Docs"}, {"mimeType", FakeDriveStore::kFolderMime}}},
                                                 {"fields", "*"}});
    for (const bool resumable : {false, true}) {
        google_.clear_requests();
        const auto created = files().create_file(
            Json{{"body", {{"name", "a.bin"}, {"parents", {folder.at("id")}}}}, {"fields", "id,name,parents,size"}},
            services::MediaBody{std::make_shared<const std::string>(bytes), "application/pdf", resumable});
        EXPECT_EQ(created.at("name"), "a.bin");
        EXPECT_EQ(created.at("parents"), Json::array({folder.at("id")}));
        const std::string id = created.at("id").get<std::string>();
        EXPECT_EQ(drive().content(id), bytes);
        EXPECT_EQ(drive().file(id)->at("mimeType"), "application/pdf");
        const auto sent = google_.requests();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0].path, "/upload/drive/v3/files");
        EXPECT_EQ(sent[0].query_param("uploadType"), resumable ? "resumable" : "multipart");
        if (resumable) {
            EXPECT_EQ(sent[0].header("X-Upload-Content-Type"), "application/pdf");
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_EQ(sent[1].method, "PUT");
            EXPECT_EQ(sent[1].body, bytes);
        }
    }
    // An update replaces the content; without media it changes metadata only.
    const auto id = drive().add_file(Json{{"name", "old.txt"}}, "old");
    (void)files().update_file(Json{{"fileId", id}, {"body", nullptr}},
                              services::MediaBody{std::make_shared<const std::string>("new"), "text/plain", true});
    EXPECT_EQ(drive().content(id), "new");
    const auto renamed = files().update_file(Json{{"fileId", id}, {"body", {{"name", "new.txt"}}},
                                                  {"addParents", folder.at("id")}, {"removeParents", "root"},
                                                  {"fields", "name,parents"}});
    EXPECT_EQ(renamed, (Json{{"name", "new.txt"}, {"parents", {folder.at("id")}}}));
}

TEST_F(DriveServices, AnUploadSessionElsewhereNeverGetsTheToken) {
    drive().fail_next(200, "", "text/plain", {{"Location", "http://127.0.0.2:9/upload?upload_id=stolen"}});
    try {
        (void)files().create_file(Json{{"body", {{"name", "x"}}}},
                                  services::MediaBody{std::make_shared<const std::string>("x"), "text/plain", true});
        FAIL() << "a foreign session address was used";
    } catch (const vesk_core::VeskException& error) {
        EXPECT_EQ(error.status_code(), 502);
        EXPECT_STREQ(error.what(), "Google's drive API named an upload session elsewhere.");
    }
}

TEST_F(DriveServices, ContentComesBackByteForByte) {
    const std::string bytes("\0\x01\xfe\xff{\"not\": json}", 16);
    const auto id = drive().add_file(Json{{"name", "raw.bin"}}, bytes);
    drive().add_revision(id, "rev-1", "older bytes");
    const auto doc = drive().add_file(Json{{"name", "Plan"}, {"mimeType", "application/vnd.google-apps.document"}});
    drive().set_export(doc, "application/pdf", "%PDF-1.7 fake");
    const services::GoogleDriveDownloadService download(*credentials_);
    EXPECT_EQ(download.get_file_media(Json{{"fileId", id}, {"acknowledgeAbuse", nullptr}}), bytes);
    EXPECT_EQ(download.get_revision_media(Json{{"fileId", id}, {"revisionId", "rev-1"}}), "older bytes");
    EXPECT_EQ(download.export_file(Json{{"fileId", doc}, {"mimeType", "application/pdf"}}), "%PDF-1.7 fake");
    EXPECT_EQ(drive_requests().back().path, "/drive/v3/files/" + doc + "/export");

    const auto big = drive().add_generated_file(Json{{"name", "big.bin"}}, 3'000'001);
    const auto content = download.get_file_media(Json{{"fileId", big}});
    ASSERT_EQ(content.size(), 3'000'001u);
    EXPECT_EQ(content[2'999'999], FakeDriveStore::generated_byte(2'999'999));
}

TEST_F(DriveServices, DeletionsAnswerAnEmptyObject) {
    const auto id = drive().add_file(Json{{"name", "shared.txt"}});
    drive().add_permission(id, Json{{"id", "perm-grace"}, {"type", "user"}, {"role", "reader"},
                                    {"emailAddress", "grace@example.com"}});
    const services::GoogleDrivePermissionsService permissions(*credentials_);
    EXPECT_EQ(permissions.delete_permission(Json{{"fileId", id}, {"permissionId", "perm-grace"}}), Json::object());
    EXPECT_EQ(drive().permissions(id).size(), 1u);  // the owner's stays
    EXPECT_EQ(files().delete_file(Json{{"fileId", id}, {"supportsAllDrives", nullptr}}), Json::object());
    EXPECT_FALSE(drive().file(id).has_value());
}

TEST_F(DriveServices, PermissionsAndCommentsReachTheirResources) {
    const auto id = drive().add_file(Json{{"name", "plan.txt"}});
    const services::GoogleDrivePermissionsService permissions(*credentials_);
    const auto created = permissions.create_permission(
        Json{{"fileId", id}, {"body", {{"role", "fileOrganizer"}, {"type", "anyone"}}}, {"fields", "*"}});
    EXPECT_EQ(created.at("id"), "anyoneWithLink");
    const auto updated = permissions.update_permission(
        Json{{"fileId", id}, {"permissionId", "anyoneWithLink"}, {"body", {{"role", "reader"}}}, {"fields", "role"}});
    EXPECT_EQ(updated, (Json{{"role", "reader"}}));
    const auto page = permissions.list_permissions(Json{{"fileId", id}, {"pageSize", 1}, {"fields", "*"}});
    EXPECT_EQ(page.at("permissions").size(), 1u);
    EXPECT_EQ(page.at("nextPageToken"), "page-1");
    EXPECT_EQ(permissions.get_permission(Json{{"fileId", id}, {"permissionId", "anyoneWithLink"}}).at("type"),
              "anyone");

    drive().add_comment(id, Json{{"content", "first"}, {"replies", {{{"content", "reply"}}}}});
    drive().add_comment(id, Json{{"content", "second"}});
    const services::GoogleDriveCommentsService comments(*credentials_);
    std::vector<std::string> seen;
    for (const auto& one : comments.list_comments_iterate(Json{{"fileId", id}, {"pageSize", 1}, {"fields", "*"}})) {
        for (const auto& comment : one.at("comments")) seen.push_back(comment.at("content"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    const auto first = comments.list_comments(Json{{"fileId", id}, {"fields", "comments(id)"}});
    const auto replies = comments.list_replies(
        Json{{"fileId", id}, {"commentId", first.at("comments")[0].at("id")}, {"fields", "replies(content)"}});
    EXPECT_EQ(replies.at("replies"), Json::array({{{"content", "reply"}}}));
}

TEST_F(DriveServices, DriveErrorsKeepTheirMeaning) {
    const auto missing = [&] { (void)files().get_file(Json{{"fileId", "nope"}}); };
    try {
        missing();
        FAIL();
    } catch (const GoogleApiError& error) {
        EXPECT_EQ(error.status_code(), 404);
        EXPECT_EQ(error.google_message(), "File not found: nope.");
        EXPECT_EQ(error.reason(), "notFound");
    }
    drive().fail_next(503, R"({"error": {"code": 503, "message": "Backend Error"}})");
    try {
        missing();
        FAIL();
    } catch (const GoogleApiError& error) {
        EXPECT_EQ(error.status_code(), 502);
    }
    drive().fail_next(200, "<html>captive portal</html>", "text/html");
    try {
        missing();
        FAIL();
    } catch (const vesk_core::VeskException& error) {
        EXPECT_EQ(error.status_code(), 502);
    }
    // Comments need a field selection, as on Drive.
    const auto id = drive().add_file(Json{{"name", "c"}});
    const services::GoogleDriveCommentsService comments(*credentials_);
    EXPECT_THROW((void)comments.list_comments(Json{{"fileId", id}}), GoogleApiError);
}

TEST_F(DriveServices, TheFakeReadsTheQueriesTheOperationsSend) {
    constexpr const char* kFolder = FakeDriveStore::kFolderMime;
    const auto a = drive().add_file(Json{{"name", "A"}, {"mimeType", kFolder}});
    const auto b = drive().add_file(Json{{"name", "B"}, {"mimeType", kFolder}, {"parents", {a}}});
    drive().add_file(Json{{"name", "C"}, {"mimeType", kFolder}, {"parents", {a}}, {"trashed", true}});
    const auto old_file = drive().add_file(
        Json{{"name", "old"}, {"parents", {a}}, {"modifiedByMeTime", "2024-01-01T00:00:00.000Z"}});
    const auto new_file = drive().add_file(
        Json{{"name", "new"}, {"parents", {b}}, {"modifiedByMeTime", "2024-06-01T00:00:00.000Z"}});
    drive().add_file(Json{{"name", "gone"}, {"trashed", true}});

    const auto root = files().list_files(Json{{"q", "'root' in parents"}, {"spaces", "drive"}, {"fields", "files(parents)"}});
    ASSERT_EQ(root.at("files").size(), 2u);  // A, and the trashed file: the query does not filter trashed
    EXPECT_EQ(root.at("files")[0], (Json{{"parents", {FakeDriveStore::kRootId}}}));

    const auto children = files().list_files(
        Json{{"q", "'" + a + "' in parents and mimeType = 'application/vnd.google-apps.folder' and trashed = false"},
             {"fields", "nextPageToken, kind, incompleteSearch, files(id)"}});
    EXPECT_EQ(children, (Json{{"kind", "drive#fileList"}, {"incompleteSearch", false}, {"files", {{{"id", b}}}}}));

    const auto recent = files().list_files(
        Json{{"q", "trashed = false and mimeType != 'application/vnd.google-apps.folder'"},
             {"orderBy", "modifiedByMeTime desc"}, {"fields", "files(id, mimeType)"}});
    ASSERT_EQ(recent.at("files").size(), 2u);
    EXPECT_EQ(recent.at("files")[0].at("id"), new_file);
    EXPECT_EQ(recent.at("files")[1].at("id"), old_file);

    const auto quoted = drive().add_file(Json{{"id", "it's\\here"}, {"name", "q"}, {"mimeType", kFolder}});
    drive().add_file(Json{{"name", "inside"}, {"parents", {quoted}}});
    const auto escaped = files().list_files(Json{{"q", "trashed = false and 'it\\'s\\\\here' in parents"}});
    EXPECT_EQ(escaped.at("files").size(), 1u);

    for (const char* bad : {"name = ", "name ~ 'x'", "'a' in nowhere", "(trashed = false"}) {
        try {
            (void)files().list_files(Json{{"q", bad}});
            FAIL() << bad;
        } catch (const GoogleApiError& error) {
            EXPECT_EQ(error.status_code(), 400) << bad;
        }
    }
    EXPECT_THROW((void)files().list_files(Json{{"pageSize", 1001}}), GoogleApiError);
}

TEST_F(DriveServices, SharedDriveItemsNeedSupportsAllDrives) {
    const auto id = drive().add_file(Json{{"name", "team.txt"}, {"driveId", "0ATeamDrive"}, {"parents", {"0ATeamDrive"}}});
    EXPECT_THROW((void)files().get_file(Json{{"fileId", id}}), GoogleApiError);
    const auto found = files().get_file(Json{{"fileId", id}, {"supportsAllDrives", true}, {"fields", "*"}});
    EXPECT_FALSE(found.contains("owners"));
    EXPECT_EQ(found.at("driveId"), "0ATeamDrive");
    EXPECT_TRUE(files().list_files(Json{{"q", "name = 'team.txt'"}}).at("files").empty());
    EXPECT_EQ(files()
                  .list_files(Json{{"q", "name = 'team.txt'"}, {"includeItemsFromAllDrives", true},
                                   {"supportsAllDrives", true}, {"corpora", "allDrives"}})
                  .at("files")
                  .size(),
              1u);
}

}  // namespace drive_services_test
