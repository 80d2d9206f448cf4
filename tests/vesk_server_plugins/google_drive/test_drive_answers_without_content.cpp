// A 2xx without content is no answer to a route that needs Drive's file, folder,
// permission or list: 502 naming the status, over HTTP and MCP alike. A delete, which
// Drive answers 204, keeps its answer.
#include <gtest/gtest.h>

#include <string>

#include "drive_host.hpp"

namespace drive_answers_without_content_test {

using drive_test::DriveHost;
using vesk_core::Json;

constexpr const char* kNoContent = "Google's drive API answered 204 with no content.";

class DriveAnswersWithoutContent : public ::testing::Test {
protected:
    DriveAnswersWithoutContent() {
        EXPECT_EQ(host.link(), 307);
        file = host.drive().add_file(Json{{"name", "report.txt"}, {"mimeType", "text/plain"}});
        host.drive().add_permission(file, Json{{"id", "p1"}, {"type", "anyone"}, {"role", "reader"}});
    }
    DriveHost host;
    std::string file;
};

TEST_F(DriveAnswersWithoutContent, ARouteThatNeedsDrivesAnswerIs502On204) {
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
        host.drive().fail_next(204, "");
        const auto answer = host.post(road.route, road.body);
        EXPECT_EQ(answer.status, 502) << answer.body.dump();
        EXPECT_EQ(answer.body.value("detail", std::string()), kNoContent) << answer.body.dump();
    }
}

TEST_F(DriveAnswersWithoutContent, CreateFolderOverMcpIsAnErrorWithTheSameText) {
    host.drive().fail_next(204, "");
    const Json result = host.mcp_call("google_drive", "google_drive_create_folder",
                                      Json{{"request", Json{{"name", "Reports"}}}}, host.key + ":" + host.token);
    EXPECT_TRUE(result.value("isError", false)) << result.dump();
    EXPECT_EQ(result.value("structuredContent", Json::object()).value("error", std::string()), kNoContent);
}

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
