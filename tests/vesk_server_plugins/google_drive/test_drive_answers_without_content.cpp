// A 2xx without content is no answer to a route that needs Drive's file, folder,
// permission or list: 502 naming the status, over HTTP and MCP alike, and neither is JSON
// `null`. A download or an export answered 202, 204 or 205 has no bytes to give: 502, not
// an empty file. A delete, which Drive answers 204, keeps its answer.
#include <gtest/gtest.h>

#include <string>

#include "drive_host.hpp"

namespace drive_answers_without_content_test {

using drive_test::DriveHost;
using vesk_core::Json;

// The same text is expected as the HTTP detail and as the MCP error. The tests compare it with a
// std::string, so the characters are compared, not the pointers.
constexpr const char* kNoContent = "Google's drive API answered 204 with no content.";

class DriveAnswersWithoutContent : public ::testing::Test {
protected:
    // Links the account, then stores a real file with a real permission "p1". The ids in the
    // requests below therefore exist, and a 502 can be put down to the armed answer rather than to
    // a missing target.
    DriveAnswersWithoutContent() {
        EXPECT_EQ(host.link(), 307);
        file = host.drive().add_file(Json{{"name", "report.txt"}, {"mimeType", "text/plain"}});
        host.drive().add_permission(file, Json{{"id", "p1"}, {"type", "anyone"}, {"role", "reader"}});
    }
    DriveHost host;
    std::string file;
};

TEST_F(DriveAnswersWithoutContent, ARouteThatNeedsDrivesAnswerIs502On204) {
    // One request for each kind of answer the routes need: a file, a folder, a permission or a
    // list. Each body is valid, so none is refused before Drive is called.
    const struct {
        const char* route;
        Json body;
    } roads[] = {
        {"/create_folder", Json{{"name", "Reports"}}},
        {"/get_file", Json{{"id", file}}},
        {"/search_files", Json::object()},
        {"/copy_file", Json{{"id", file}}},
        {"/update_folder", Json{{"id", file}, {"name", "Renamed"}}},
        {"/create_permission", Json{{"file_id", file}, {"role", "reader"}, {"type", "anyone"}}},
        {"/list_permissions", Json{{"file_id", file}}},
        {"/get_permission", Json{{"file_id", file}, {"permission_id", "p1"}}},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.route);
        // Armed again in each round, as one armed answer serves one Drive call.
        host.drive().fail_next(204, "");
        const auto answer = host.post(road.route, road.body);
        EXPECT_EQ(answer.status, 502) << answer.body.dump();
        // A missing "detail" becomes an empty string, which fails the comparison with a readable
        // message instead of throwing.
        EXPECT_EQ(answer.body.value("detail", std::string()), kNoContent) << answer.body.dump();
    }
}

// A tool's result has no HTTP status to show the 502, so the failure is told by isError and the
// text stands in structuredContent.error.
TEST_F(DriveAnswersWithoutContent, CreateFolderOverMcpIsAnErrorWithTheSameText) {
    host.drive().fail_next(204, "");
    const Json result = host.mcp_call("google_drive", "google_drive_create_folder",
                                      Json{{"request", Json{{"name", "Reports"}}}}, host.key + ":" + host.token);
    EXPECT_TRUE(result.value("isError", false)) << result.dump();
    EXPECT_EQ(result.value("structuredContent", Json::object()).value("error", std::string()), kNoContent);
}

// The body `null` parses without error and is not empty, so a check for missing content or for
// broken JSON would let it through. It has its own text, which names the 200 and says the JSON is
// not an object.
TEST_F(DriveAnswersWithoutContent, JsonNullIsNoFileNorListOverHttpAndMcp) {
    const std::string not_an_object = "Google's drive API answered 200 with JSON that is not an object.";
    const struct {
        const char* route;
        const char* tool;
        Json body;
    } roads[] = {
        {"/get_file", "google_drive_get_file", Json{{"id", file}}},
        {"/search_files", "google_drive_search_files", Json::object()},
        {"/list_permissions", "google_drive_list_permissions", Json{{"file_id", file}}},
        {"/create_folder", "google_drive_create_folder", Json{{"name", "Reports"}}},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.route);
        host.drive().fail_next(200, "null");
        const auto answer = host.post(road.route, road.body);
        EXPECT_EQ(answer.status, 502) << answer.body.dump();
        EXPECT_EQ(answer.body.value("detail", std::string()), not_an_object) << answer.body.dump();

        // The HTTP call above used up the first armed answer, so the tool needs its own.
        host.drive().fail_next(200, "null");
        const Json result =
            host.mcp_call("google_drive", road.tool, Json{{"request", road.body}}, host.key + ":" + host.token);
        EXPECT_TRUE(result.value("isError", false)) << result.dump();
        EXPECT_EQ(result.value("structuredContent", Json::object()).value("error", std::string()), not_an_object)
            << result.dump();
    }
}

// Covers the three places a download's bytes come from: the file itself, an export of a Google
// document, and a stored revision.
TEST_F(DriveAnswersWithoutContent, ADownloadOrExportWithoutContentIs502NotAnEmptyFile) {
    const std::string document =
        host.drive().add_file(Json{{"name", "Plan"}, {"mimeType", "application/vnd.google-apps.document"}});
    host.drive().set_export(document, "application/pdf", "%PDF-1.4");
    host.drive().add_revision(file, "r1", "first draft");
    const struct {
        const char* road;
        Json body;
    } roads[] = {
        {"a file's content", Json{{"id", file}}},
        {"an export", Json{{"id", document}}},
        {"a revision's content", Json{{"id", file}, {"revision_id", "r1"}}},
    };
    for (const auto& road : roads) {
        // All three are success codes, so a test for 2xx alone would hand the caller an empty
        // attachment, or for 202 the JSON note as if it were the file.
        for (const int status : {202, 204, 205}) {
            SCOPED_TRACE(std::string(road.road) + " answered " + std::to_string(status));
            // A 202's body is Drive's note that the bytes are not made yet, not the bytes.
            host.drive().fail_after(1, status, status == 202 ? R"({"kind":"drive#pending"})" : "");
            const auto answer = host.post("/download_file", road.body);
            EXPECT_EQ(answer.status, 502) << answer.body.dump();
            // The wording is the same for a 202, although that answer did have a body.
            EXPECT_EQ(answer.body.value("detail", std::string()),
                      "Google's drive API answered " + std::to_string(status) + " with no content.");
        }
    }
}

// The counterpart of the tests above: for a delete, an empty 204 is the expected success, so the
// check for missing content must not reach these routes. The file delete answers an empty object
// as data, not null.
TEST_F(DriveAnswersWithoutContent, DeletesStillSucceedOn204) {
    host.drive().fail_next(204, "");
    const auto permission = host.post("/delete_permission", Json{{"file_id", file}, {"permission_id", "p1"}});
    EXPECT_EQ(permission.status, 200) << permission.body.dump();
    host.drive().fail_next(204, "");
    const auto deleted = host.post("/delete_file", Json{{"id", file}});
    EXPECT_EQ(deleted.status, 200) << deleted.body.dump();
    EXPECT_EQ(deleted.body["data"], Json::object());
}

}  // namespace drive_answers_without_content_test
