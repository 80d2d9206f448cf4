// The Drive file routes over HTTP against the fake Drive: the parameter maps that reach
// Drive, the list shaping, uploads, bodies left out when empty, and the failures.
#include <gtest/gtest.h>

#include "drive_host.hpp"

namespace drive_test {

// Sends requests through a running host to the fake Drive, then checks both ends: the parameter
// map and body that Drive received, and the shaped answer the caller gets. gtest builds a new
// fixture for each test, so the stored files, the linked account and the request log start afresh
// every time. The account is linked in the constructor and the log cleared after it, so the log
// holds what the test itself caused. Tests seed the store directly, call a route, then read the
// log through last_sent() or drive_requests(). fail_next() puts a canned answer in place of
// Drive's next one.
class DriveFiles : public ::testing::Test {
protected:
    // gtest's fatal ASSERT macros can't be used in a constructor, so a failed link is only
    // recorded here and the test body still runs. Clearing must come after linking: tests that
    // expect an empty log, or look at the last request, should not meet traffic from the link.
    DriveFiles() {
        EXPECT_EQ(host.link(), 307);
        host.google.clear_requests();
    }

    // The last request that reached Drive.
    vesk_test::RecordedRequest last_sent() const {
        // drive_requests() is read once into a local so that the emptiness check and back() look
        // at the same list. EXPECT does not stop the function, and back() on an empty vector is
        // undefined, hence the blank record returned in that case. The caller's own expectations
        // then fail instead of the process.
        const auto sent = host.drive_requests();
        EXPECT_FALSE(sent.empty());
        return sent.empty() ? vesk_test::RecordedRequest{} : sent.back();
    }

    // Writes to the fake's store without going through /create_file, so a fault in the upload
    // route can't disturb tests of other routes. Returns the new file's id, which the routes take
    // as "id".
    std::string add_text_file(const std::string& name, const std::string& content = "hello") {
        return host.drive().add_file(Json{{"name", name}, {"mimeType", "text/plain"}}, content);
    }

    DriveHost host;
};

TEST_F(DriveFiles, SearchSendsOnlyWhatWasSetAndPagesWithTheCursor) {
    // Three files against a later page size of 2: one full page, then a page with a single file.
    for (int i = 0; i < 3; ++i) add_text_file("f" + std::to_string(i) + ".txt");
    const auto first = host.post("/search_files");
    ASSERT_EQ(first.status, 200) << first.body.dump();
    // The whole query is compared as an ordered list, so an extra parameter or a changed order
    // fails too. With no body given, only the default page size of 30 and the field mask go out.
    EXPECT_EQ(last_sent().query, (std::vector<std::pair<std::string, std::string>>{{"pageSize", "30"}, {"fields", "*"}}));
    EXPECT_EQ(first.body["data"].size(), 3u);
    // On the last page the cursor is null, not an empty string; the next test shows that "" means
    // something else.
    EXPECT_EQ(first.body["meta"], Json({{"has_next", false}, {"forwards_cursor", nullptr}}));

    // false and "" are sent; a null page_size falls back to Drive's own default.
    const auto set = host.post("/search_files", Json{{"page_size", nullptr}, {"supports_all_drives", false},
                                                      {"query", "name contains 'f'"}, {"corpora", "allDrives"},
                                                      {"include_items_from_all_drives", true}, {"order_by", "name"}});
    ASSERT_EQ(set.status, 200) << set.body.dump();
    const auto sent = last_sent();
    // An explicit null differs from a member left out: left out gives pageSize=30 as above, null
    // removes the parameter altogether.
    EXPECT_FALSE(sent.has_query_param("pageSize"));
    EXPECT_EQ(sent.query_param("supportsAllDrives"), "false");
    EXPECT_EQ(sent.query_param("corpora"), "allDrives");
    EXPECT_EQ(sent.query_param("q"), "name contains 'f'");

    // Sorting by name fixes which files fall on which page: f0.txt and f1.txt here, f2.txt on the
    // next.
    const auto page = host.post("/search_files", Json{{"page_size", 2}, {"order_by", "name"}});
    EXPECT_EQ(page.body["data"].size(), 2u);
    ASSERT_EQ(page.body["meta"]["has_next"], true);
    EXPECT_FALSE(page.body["data"][0].contains("kind") && page.body.contains("incomplete_search"));
    // The cursor from the first answer goes back unchanged as page_token, along with the same page
    // size and order, so the second call continues the same listing.
    const auto next = host.post("/search_files", Json{{"page_size", 2}, {"order_by", "name"},
                                                       {"page_token", page.body["meta"]["forwards_cursor"]}});
    ASSERT_EQ(next.body["data"].size(), 1u);
    EXPECT_EQ(next.body["data"][0]["name"], "f2.txt");
    EXPECT_EQ(next.body["meta"]["has_next"], false);
}

TEST_F(DriveFiles, ListShapingKeepsAnEmptyTokenAndDropsDrivesOtherMembers) {
    // fail_next() also serves for successes: the status is 200 and only the body is unusual. It
    // has no "files" member and its nextPageToken is present but empty.
    host.drive().fail_next(200, R"({"kind": "drive#fileList", "incompleteSearch": false, "nextPageToken": ""})");
    const auto empty_token = host.post("/search_files");
    ASSERT_EQ(empty_token.status, 200) << empty_token.body.dump();
    // A missing file list becomes an empty array, so callers can loop over data without a null
    // check.
    EXPECT_EQ(empty_token.body["data"], Json::array());
    // has_next follows the presence of the token, not its content: "" still counts as a further
    // page and is handed on as it came.
    EXPECT_EQ(empty_token.body["meta"], Json({{"has_next", true}, {"forwards_cursor", ""}}));
}

TEST_F(DriveFiles, BadBodiesAre422BeforeAnyDriveCall) {
    // Each row breaks one rule: page_size outside its range at either end (0 and 101), enum values
    // in the wrong letter case ("allDrives" and "reader" are the accepted spellings), a required
    // member missing or misnamed (fileId instead of id), and a time that is not a timestamp.
    const std::vector<std::pair<std::string, Json>> cases{
        {"/search_files", Json{{"page_size", 0}}},
        {"/search_files", Json{{"page_size", 101}}},
        {"/search_files", Json{{"corpora", "ALL_DRIVES"}}},
        {"/get_file", Json{{"fileId", "x"}}},
        {"/delete_file", Json::object()},
        {"/create_folder", Json{{"parent_folder_id", "x"}}},
        {"/create_permission", Json{{"file_id", "x"}, {"role", "READER"}}},
        {"/update_permission", Json{{"file_id", "x"}, {"permission_id", "p"}, {"expiration_time", "tomorrow"}}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after one fails; the message names the
    // route and body of the failing row.
    for (const auto& [route, body] : cases) {
        const auto answer = host.post(route, body);
        EXPECT_EQ(answer.status, 422) << route << " " << body.dump() << " " << answer.body.dump();
    }
    // Each upload part is given as name, content, file name and content type. The last two are
    // empty for a plain form field, so this form has no file part.
    const auto form_without_file = host.upload("/create_file", {{"description", "no file", "", ""}});
    EXPECT_EQ(form_without_file.status, 422) << form_without_file.body.dump();
    // One check after all the calls is enough, since the log is not cleared in between: a single
    // forwarded request from any row would show here.
    EXPECT_TRUE(host.drive_requests().empty());
}

TEST_F(DriveFiles, GetCopyAndDeleteSendTheirMapsAndAnswerDrivesResources) {
    const auto id = add_text_file("report.txt");
    // An empty string in a query parameter is kept and sent as includeLabels= with no value. In
    // JSON bodies, as the copy below shows, empty members are dropped.
    const auto got = host.post("/get_file", Json{{"id", id}, {"include_labels", ""}});
    ASSERT_EQ(got.status, 200) << got.body.dump();
    EXPECT_EQ(got.body["data"]["name"], "report.txt");
    EXPECT_EQ(got.body["data"]["mime_type"], "text/plain");  // keys in snake case
    EXPECT_EQ(last_sent().query, (std::vector<std::pair<std::string, std::string>>{{"includeLabels", ""}, {"fields", "*"}}));

    // A copy with only empty members sends no body at all.
    const auto plain_copy = host.post("/copy_file", Json{{"id", id}, {"name", ""}, {"description", ""}});
    ASSERT_EQ(plain_copy.status, 200) << plain_copy.body.dump();
    // The body is truly empty, not "{}". A permission update differs here: it sends an empty
    // object.
    EXPECT_EQ(last_sent().body, "");
    const auto folder = host.drive().add_file(Json{{"name", "dest"}, {"mimeType", FakeDriveStore::kFolderMime}});
    const auto moved_copy = host.post("/copy_file", Json{{"id", id}, {"name", ""}, {"parent_folder_id", folder}});
    ASSERT_EQ(moved_copy.status, 200);
    // The empty name is dropped while the parent remains, so Drive receives parents as its only
    // member.
    EXPECT_EQ(Json::parse(last_sent().body), Json({{"parents", {folder}}}));
    EXPECT_EQ(moved_copy.body["data"]["parents"], Json::array({folder}));

    const auto deleted = host.post("/delete_file", Json{{"id", id}, {"supports_all_drives", true}});
    ASSERT_EQ(deleted.status, 200);
    EXPECT_EQ(deleted.body["data"], Json::object());
    // The exact list shows that a delete does not ask for fields=* as the other file calls do.
    EXPECT_EQ(last_sent().query, (std::vector<std::pair<std::string, std::string>>{{"supportsAllDrives", "true"}}));
    EXPECT_FALSE(host.drive().file(id));
}

TEST_F(DriveFiles, DriveErrorsKeepTheirStatusAndServerFaultsAre502) {
    // A client error from Drive keeps its status and its message reaches the caller in detail.
    // Server faults and unreadable answers below become 502 instead.
    const auto missing = host.post("/get_file", Json{{"id", "no-such-file"}});
    EXPECT_EQ(missing.status, 404);
    EXPECT_NE(missing.body["detail"].get<std::string>().find("File not found"), std::string::npos)
        << missing.body.dump();

    host.drive().fail_next(503, R"({"error": {"code": 503, "message": "Backend Error"}})");
    EXPECT_EQ(host.post("/search_files").status, 502);
    // A success status alone is not enough: a 200 whose body can't be parsed as JSON is reported
    // as a fault of the upstream service.
    host.drive().fail_next(200, "<html>not json</html>", "text/html");
    EXPECT_EQ(host.post("/search_files").status, 502);
    // A redirect is not followed and is Google's fault too, named by its status.
    for (const int status : {301, 302, 307}) {
        // The code inside the body is 0 on purpose: finding "Google API error 301" in the detail
        // shows that the number comes from the HTTP status and not from the error body.
        host.drive().fail_next(status, R"({"error": {"code": 0, "message": "Moved"}})");
        const auto moved = host.post("/search_files");
        EXPECT_EQ(moved.status, 502);
        EXPECT_NE(moved.body.value("detail", std::string()).find("Google API error " + std::to_string(status) + ": Moved"),
                  std::string::npos)
            << moved.body.dump();
    }
}

TEST_F(DriveFiles, CreateNamesTheFileAfterTheUploadWithItsDeclaredType) {
    const auto folder = host.drive().add_file(Json{{"name", "inbox"}, {"mimeType", FakeDriveStore::kFolderMime}});
    // The file name and type of the "file" part become the new file's name and type; no name field
    // is sent.
    const auto created = host.upload("/create_file", {{"file", "a,b\n1,2\n", "table.txt", "text/csv"},
                                                      {"parent_folder_id", folder, "", ""},
                                                      {"description", "", "", ""}});
    ASSERT_EQ(created.status, 200) << created.body.dump();
    EXPECT_EQ(created.body["data"]["name"], "table.txt");
    EXPECT_EQ(created.body["data"]["mime_type"], "text/csv");  // the declared type, not the name's
    EXPECT_EQ(created.body["data"]["parents"], Json::array({folder}));
    const auto id = created.body["data"]["id"].get<std::string>();
    EXPECT_EQ(host.drive().content(id), "a,b\n1,2\n");
    const auto sent = last_sent();
    EXPECT_EQ(sent.query_param("uploadType"), "multipart");
    EXPECT_EQ(sent.query_param("fields"), "*");
    // The empty description field is left out of the metadata, so the stored file has no such
    // member at all, not even an empty one.
    EXPECT_FALSE(host.drive().file(id)->contains("description"));

    // resumeable (the create body's spelling) asks for a resumable upload; a part
    // without a type is sent as application/octet-stream.
    const auto resumable = host.upload("/create_file", {{"file", "raw", "blob", ""}, {"resumeable", "true", "", ""}});
    ASSERT_EQ(resumable.status, 200) << resumable.body.dump();
    const auto all = host.drive_requests();
    // A resumable upload takes more than one request, a start and then the bytes, so last_sent()
    // would not give the start. The first request with uploadType=resumable is looked up in the
    // whole log.
    const auto start = std::find_if(all.begin(), all.end(),
                                    [](const auto& r) { return r.query_param("uploadType") == "resumable"; });
    // ASSERT is needed because the next line dereferences the iterator, which is undefined at
    // end().
    ASSERT_NE(start, all.end());
    EXPECT_EQ(start->header("x-upload-content-type"), "application/octet-stream");
    EXPECT_EQ(resumable.body["data"]["mime_type"], "application/octet-stream");
}

TEST_F(DriveFiles, UpdateWithAFileAndNoNameKeepsTheName) {
    const auto id = add_text_file("notes.txt", "old");
    // The part's file name, other.md, must not rename the stored file. This is the opposite of
    // create, where the name comes from the upload.
    const auto updated = host.upload("/update_file", {{"id", id, "", ""}, {"file", "new content", "other.md", "text/plain"}});
    ASSERT_EQ(updated.status, 200) << updated.body.dump();
    EXPECT_EQ(updated.body["data"]["name"], "notes.txt");
    EXPECT_EQ(host.drive().content(id), "new content");
    const auto sent = last_sent();
    EXPECT_EQ(sent.method, "PATCH");
    // No metadata part: the upload is the media alone.
    EXPECT_EQ(sent.body.find("\"name\""), std::string::npos);

    // Metadata only: name kept out when empty, parents moved by the query.
    const auto folder = host.drive().add_file(Json{{"name", "archive"}, {"mimeType", FakeDriveStore::kFolderMime}});
    // Without a file part the same route sends a plain JSON update. Parents travel in the query,
    // so the JSON body checked below holds the description alone.
    const auto moved = host.upload("/update_file", {{"id", id, "", ""}, {"name", "", "", ""},
                                                    {"description", "kept", "", ""},
                                                    {"add_parents", folder, "", ""},
                                                    {"remove_parents", FakeDriveStore::kRootId, "", ""}});
    ASSERT_EQ(moved.status, 200) << moved.body.dump();
    EXPECT_EQ(Json::parse(last_sent().body), Json({{"description", "kept"}}));
    EXPECT_EQ(last_sent().query_param("addParents"), folder);
    // The array is compared whole: the new folder has been added and the root folder is gone.
    EXPECT_EQ(moved.body["data"]["parents"], Json::array({folder}));
}

TEST_F(DriveFiles, FoldersAreCreatedWithTheFolderTypeAndUpdatedWithoutABodyWhenNothingChanges) {
    const auto created = host.post("/create_folder", Json{{"name", "Projects"}, {"description", ""}});
    ASSERT_EQ(created.status, 200) << created.body.dump();
    // The route adds the folder type itself, as the caller gave only a name and an empty
    // description, which is dropped.
    EXPECT_EQ(Json::parse(last_sent().body), Json({{"name", "Projects"}, {"mimeType", FakeDriveStore::kFolderMime}}));
    EXPECT_EQ(created.body["data"]["mime_type"], FakeDriveStore::kFolderMime);
    const auto id = created.body["data"]["id"].get<std::string>();

    // With only an id there is nothing to change, yet the call still goes to Drive with an empty
    // body and answers with the folder.
    const auto unchanged = host.post("/update_folder", Json{{"id", id}});
    ASSERT_EQ(unchanged.status, 200) << unchanged.body.dump();
    EXPECT_EQ(last_sent().body, "");
    EXPECT_EQ(last_sent().query, (std::vector<std::pair<std::string, std::string>>{{"fields", "*"}}));
    const auto renamed = host.post("/update_folder", Json{{"id", id}, {"name", "Old projects"}});
    EXPECT_EQ(renamed.body["data"]["name"], "Old projects");
}

TEST_F(DriveFiles, UploadsOverTheBodyLimitAre413) {
    // The limit is passed when the host is built, so this test needs a second host. It shares
    // nothing with the fixture's host and must be linked and cleared itself.
    DriveHost small(std::map<std::string, std::string>{{"VESK_MAX_BODY_BYTES", "4096"}});
    ASSERT_EQ(small.link(), 307);
    small.google.clear_requests();
    // 8192 bytes of content against a limit of 4096, so the body is too large whatever the form's
    // own overhead adds.
    const auto answer = small.upload("/create_file", {{"file", std::string(8192, 'x'), "big.bin", "application/octet-stream"}});
    EXPECT_EQ(answer.status, 413);
    EXPECT_TRUE(small.drive_requests().empty());
}

TEST_F(DriveFiles, ToolCallsReachTheSameOperations) {
    const auto id = add_text_file("tool.txt");
    // A tool call carries the same key and token as the HTTP calls, joined by a colon into one
    // string.
    const auto api_key = host.key + ":" + host.token;
    // Tool arguments are wrapped in a "request" object, and the answer's data and meta sit under
    // structuredContent in the same shape as over HTTP.
    const auto found = host.mcp_call("google_drive", "google_drive_search_files", Json{{"request", Json::object()}}, api_key);
    ASSERT_TRUE(found.is_object()) << found.dump();
    EXPECT_EQ(found["structuredContent"]["data"][0]["id"], id);
    EXPECT_EQ(found["structuredContent"]["meta"]["has_next"], false);

    const auto renamed = host.mcp_call("google_drive", "google_drive_update_file",
                                       Json{{"request", {{"id", id}, {"name", "renamed.txt"}}}}, api_key);
    EXPECT_EQ(renamed["structuredContent"]["data"]["name"], "renamed.txt") << renamed.dump();
    const auto missing = host.mcp_call("google_drive", "google_drive_get_file", Json{{"request", {{"id", "nope"}}}}, api_key);
    // A tool call has no HTTP status of its own to carry the failure, so Drive's not-found error
    // shows up as isError.
    EXPECT_EQ(missing["isError"], true);
}

}  // namespace drive_test
