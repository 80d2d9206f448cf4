// The Drive routes and tools against a Drive that cannot be trusted: listings that never
// end, folder trees that loop or never end, error texts of any length; and caller ids
// that would leave their path segment; listings whose tree would pass the answer budget.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "drive_host.hpp"
#include "support/answer_tree_limit.hpp"
#include "support/child_processes.hpp"
#include "support/failed_background_run.hpp"
#include "support/log_capture.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/tasks/make_task_app.hpp"

namespace drive_test {

using google_test::tool_error;

using Endless = FakeDriveStore::EndlessPages;

// Starts with a linked account and an empty request record, so a test can state exactly which
// calls its own requests caused at Drive.
class DriveBounds : public ::testing::Test {
protected:
    DriveBounds() {
        host.config->set_override("VESK_DATA_DIR", host.data_dir);
        task_app = vesk_core::tasks::make_task_app(host.config, host.cache);  // no worker: counts run in the request
        EXPECT_EQ(host.link(), 307);
        // Must follow link(), whose own calls are recorded too; tests below expect no request at
        // all, or exactly two.
        host.google.clear_requests();
    }

    // Wraps every argument set in "request", even the empty one of tools that need no input.
    Json tool(const std::string& name, const Json& request) {
        return host.mcp_call("google_drive", name, Json{{"request", request}}, host.key + ":" + host.token);
    }
    // The id serves as the name as well. Parents may name a folder that is added later, which is
    // how the loop test closes its circle.
    std::string folder(const std::string& id, Json parents) {
        return host.drive().add_file(
            Json{{"id", id}, {"name", id}, {"mimeType", FakeDriveStore::kFolderMime}, {"parents", std::move(parents)}});
    }

    DriveHost host;
    std::shared_ptr<vesk_core::tasks::TaskApp> task_app;
};

// Two ways a listing can go on for ever. With a new token on each page only the page cap stops it,
// after 1000 calls. With a repeated token the second page already shows the repeat, so it ends
// after 2 calls.
TEST_F(DriveBounds, AListingThatNeverEndsIs502NamingDriveAndTheCap) {
    struct Case {
        Endless mode;
        std::string detail;
        // List calls that one request to the route may cause.
        std::size_t calls;
    };
    const std::vector<Case> cases{
        // The recent files hold every record they read: their cap is 1,000 pages a listing.
        {Endless::FreshTokens, "Google Drive kept answering with more pages; the listing was stopped at 1000 pages.",
         1000},
        {Endless::SameToken, "Google Drive named a page it had already given; the listing was stopped.", 2},
    };
    for (const auto& c : cases) {
        host.drive().set_endless_pages(c.mode);
        // The fake's counter runs on across cases, so only the difference belongs to this one.
        const std::size_t before = host.drive().list_calls();
        const auto answer = host.post("/list_recent_files_from_yesterday");
        EXPECT_EQ(answer.status, 502) << answer.body.dump();
        EXPECT_EQ(answer.body["detail"], c.detail);
        EXPECT_EQ(host.drive().list_calls() - before, c.calls);
    }
    // The mode set by the last case, SameToken, is still on, which is why the tool reports the
    // repeated page.
    EXPECT_EQ(tool_error(tool("google_drive_recent_files", Json::object())),
              "Google Drive named a page it had already given; the listing was stopped.");
}

// Its host's calls read answers within kTestAnswerTreeBytes.
class DriveTreeBounds : private vesk_test::AnswerTreeSetting, public DriveBounds {};

// The refusal must come from the size of the parsed tree and not from long text as such: the last
// call answers a long text that stays within the budget and must pass with 200. The 502 carries
// the reader's own message after the words that name Drive.
TEST_F(DriveTreeBounds, AListingPastTheTreeBudgetIs502AndLongTextsUnderItPass) {
    const std::string detail = std::string("Google's drive API answer could not be read: ") + vesk_test::kTestAnswerTooLarge;
    host.google.answer_hostile_json("/drive/v3/files", "/files", vesk_test::HostileJson::kTinyItems);
    const auto answer = host.post("/list_recent_files_from_yesterday");
    EXPECT_EQ(answer.status, 502);
    EXPECT_EQ(answer.body["detail"], detail);
    host.google.answer_hostile_json("/drive/v3/files", "/files", vesk_test::HostileJson::kTinyItems);
    EXPECT_EQ(tool_error(tool("google_drive_recent_files", Json::object())), detail);

    host.google.answer_hostile_json("/drive/v3/files", "/kind", vesk_test::HostileJson::kLongText);
    EXPECT_EQ(host.post("/list_recent_files_from_yesterday").status, 200);
}

// An id becomes one segment of Drive's URL path, so an empty one or a dot segment would point the
// call at another resource. The percent-encoded forms count as well, since URL parsers may read
// %2e as a dot.
TEST_F(DriveBounds, CallerIdsThatWouldLeaveTheirSegmentAre422NamingTheField) {
    struct Case {
        const char* route;
        Json body;       // "?" marks the value under test
        const char* field;
    };
    const std::vector<Case> cases{
        {"/get_file", Json{{"id", "?"}}, "id"},
        {"/delete_file", Json{{"id", "?"}}, "id"},
        {"/copy_file", Json{{"id", "?"}}, "id"},
        {"/update_folder", Json{{"id", "?"}, {"name", "n"}}, "id"},
        {"/download_file", Json{{"id", "?"}}, "id"},
        {"/download_file", Json{{"id", "f1"}, {"revision_id", "?"}}, "revision_id"},
        {"/list_permissions", Json{{"file_id", "?"}}, "file_id"},
        {"/get_permission", Json{{"file_id", "?"}, {"permission_id", "p1"}}, "file_id"},
        {"/get_permission", Json{{"file_id", "f1"}, {"permission_id", "?"}}, "permission_id"},
        {"/delete_permission", Json{{"file_id", "f1"}, {"permission_id", "?"}}, "permission_id"},
        {"/create_permission", Json{{"file_id", "?"}, {"role", "reader"}, {"type", "anyone"}}, "file_id"},
    };
    // Five values times eleven cases, less the one skipped pair, makes 54 requests, each of which
    // must be refused.
    for (const std::string value : {"", ".", "..", "%2e", "%2E%2e"}) {
        for (const auto& c : cases) {
            if (value.empty() && std::string(c.field) == "revision_id") continue;  // an empty one asks for none
            Json body = c.body;
            // Changes the copy only, so the "?" in c.body is still there for the next value. Other
            // members, such as "f1", stay valid, so the error can name only the field under test.
            for (auto& [name, member] : body.items()) {
                if (member == "?") member = value;
            }
            const auto answer = host.post(c.route, body);
            ASSERT_EQ(answer.status, 422) << c.route << " " << body.dump() << " " << answer.body.dump();
            EXPECT_EQ(answer.body["detail"][0]["loc"], Json::array({"body", c.field})) << c.route << " " << body;
        }
    }
    // Checked after the whole loop: the refusals must come before any call to Drive, also for
    // routes that would have deleted something.
    EXPECT_TRUE(host.drive_requests().empty()) << "nothing reached Drive";

    // Over MCP the same refusal, in the tool's words.
    EXPECT_EQ(tool_error(tool("google_drive_get_file", Json{{"id", ".."}})),
              "1 validation error for request\nbody.id\n  Value error, id must not be '.' or '..' [type=value_error]");
    EXPECT_TRUE(host.drive_requests().empty());
}

// Slashes, "?" and "#" are allowed inside an id but must be encoded, or they would split the path
// or start a query. A literal "%" becomes "%25", so "%2e%2e/p" is sent as "%252e%252e%2Fp" and
// cannot turn into dots when decoded once. Only an id that is a dot segment as a whole is refused.
TEST_F(DriveBounds, AnIdWithSlashesReachesDriveAsOneSegment) {
    // 404 and not 422: the id passed validation and Drive, which has no such file, gave the
    // answer.
    EXPECT_EQ(host.post("/get_file", Json{{"id", "a/../b?c#d"}}).status, 404);
    (void)tool("google_drive_get_permission", Json{{"file_id", "x/y"}, {"permission_id", "%2e%2e/p"}});
    const auto sent = host.drive_requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].path, "/drive/v3/files/a%2F..%2Fb%3Fc%23d");
    EXPECT_EQ(sent[1].path, "/drive/v3/files/x%2Fy/permissions/%252e%252e%2Fp");
}

TEST_F(DriveBounds, DrivesErrorTextIsCutInTheAnswer) {
    const std::string message(10'000'000, 'm');
    // Only Drive's message is cut, to 1000 characters; the prefix and the " [cut]" mark come on
    // top.
    const std::string cut = "Google API error 400: " + std::string(1000, 'm') + " [cut]";
    host.drive().fail_next(400, Json{{"error", {{"code", 400}, {"message", message}}}}.dump());
    const auto answer = host.post("/get_file", Json{{"id", "f1"}});
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body["detail"], cut);
    host.drive().fail_next(400, Json{{"error", {{"code", 400}, {"message", message}}}}.dump());
    EXPECT_EQ(tool_error(tool("google_drive_get_file", Json{{"id", "f1"}})), cut);
}

TEST_F(DriveBounds, AFolderThatIsItsOwnDescendantIsCountedOnce) {
    // "loop" lies in My Drive and in "inner", which lies in "loop".
    folder("loop", Json::array({FakeDriveStore::kRootId, "inner"}));
    // Closes the circle. The walk lists "loop", finds "inner" and the PDF, then lists "inner",
    // finds "loop" again and the CSV. As "loop" was already visited, it ends there with two list
    // calls and each file counted once.
    folder("inner", Json::array({"loop"}));
    host.drive().add_file(Json{{"mimeType", "application/pdf"}, {"parents", {"loop"}}});
    host.drive().add_file(Json{{"mimeType", "text/csv"}, {"parents", {"inner"}}});
    const Json summary{{"folder_id", "loop"}, {"summary", {{"spreadsheets", 1}, {"documents", 1}}}};

    const auto answer = host.post("/summarize_folder_files_by_type", Json{{"folder_id", "loop"}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["data"], summary);
    EXPECT_EQ(host.drive().list_calls(), 2u) << "each folder listed once";
}

// A tree without repeats gets past the check for visited folders, so the depth limit has to stop
// it.
TEST_F(DriveBounds, AFolderTreeThatNeverEndsIs502NamingDriveAndTheDepth) {
    host.drive().set_endless_folders(1);
    const std::string detail = "Google Drive nested folders deeper than 1000 levels; the folder walk was stopped.";
    const auto answer = host.post("/summarize_folder_files_by_type", Json{{"folder_id", "start"}});
    EXPECT_EQ(answer.status, 502) << answer.body.dump();
    EXPECT_EQ(answer.body["detail"], detail);
    // One listing for the starting folder and one for each of the 1000 levels below it. Read
    // before the tool call, which adds listings of its own.
    EXPECT_EQ(host.drive().list_calls(), 1001u);
    EXPECT_EQ(tool_error(tool("google_drive_summarize_folder_files_by_type", Json{{"folder_id", "again"}})), detail);
}

// A whole-drive count that fails in the background, in any way, leaves no marker behind:
// the next call starts a count of its own, which then answers the counts.
TEST_F(DriveBounds, AWholeDriveCountThatFailsEndsAndTheNextCallStartsAgain) {
    const std::string key = "google_drive_summarize_total_files_by_type_ada@example.com";
    const Json processing{{"is_processing", true},
                          {"total_all_files", Json::object()},
                          {"total_my_drive_files", Json::object()},
                          {"total_shared_with_me_files", Json::object()}};
    // The one file to count, so a count that succeeds must give {"documents": 1}.
    host.drive().add_file(Json{{"mimeType", "application/pdf"}, {"parents", {FakeDriveStore::kRootId}}});
    // Three faults that break the count at different points: reading the answer, Drive's refusal,
    // and the listing's own limit. One of them goes over MCP, so both ways in are covered.
    const struct {
        const char* fault;
        std::function<void()> arm;
        bool over_mcp;
    } cases[] = {
        {"an unreadable answer",
         [&] { host.google.answer_hostile_json("/drive/v3/files", "/files", vesk_test::HostileJson::kDeep); }, false},
        {"Drive's error", [&] { host.drive().fail_next(400, R"({"error": {"code": 400, "message": "Bad"}})"); }, true},
        {"the listing's cap", [&] { host.drive().set_endless_pages(Endless::SameToken); }, false},
    };
    // Brings both ways in to the same "data" value, so the checks below need not know which one
    // was used. A call that finds a count failed or running still counts as a success.
    const auto ask = [&](bool over_mcp) {
        if (!over_mcp) {
            const auto answer = host.post("/summarize_total_files_by_type");
            EXPECT_EQ(answer.status, 200) << answer.body.dump();
            return answer.body["data"];
        }
        const Json result = tool("google_drive_summarize_total_files_by_type", Json::object());
        EXPECT_FALSE(result.value("isError", false)) << result.dump();
        return result.at("structuredContent").value("data", Json());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // In place before the fault is armed, so the background failure's message is caught; a new
        // capture for each case keeps an earlier case's message from satisfying this one.
        const vesk_test::LogCapture log({vesk_core::log::get("vesk_core.http")});
        c.arm();
        // The marker is answered although this count is bound to fail: the fault strikes only in
        // the background, after the answer.
        EXPECT_EQ(ask(c.over_mcp), processing);
        const vesk_test::BackgroundRun run{[&] { return ask(c.over_mcp); }, [&] { return host.cache->get(key); },
                                           processing, "Background task failed: "};
        // The endless listing stays on until it is switched off, unlike the single armed answers,
        // so it has to be cleared before a new count can succeed. For the other two cases this
        // changes nothing.
        vesk_test::expect_failed_run_ended(run, [&] { return log.text(); },
                                           [&] { host.drive().set_endless_pages(Endless::Off); });
        EXPECT_EQ(ask(c.over_mcp).value("total_all_files", Json()), (Json{{"documents", 1}}));
        // Without this the finished counts would stay in the cache, and the next case's first call
        // would answer them instead of the marker.
        host.cache->delete_key(key);
    }
}

}  // namespace drive_test
