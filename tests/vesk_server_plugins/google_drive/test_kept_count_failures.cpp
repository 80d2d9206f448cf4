// A Drive count that stops at a limit ends: its failure is kept and answered 502 however
// often the caller polls, so one run's requests are all Drive sees until the failure
// expires; and answers whose members are of another type fail the count, caching nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "drive_host.hpp"
#include "support/child_processes.hpp"
#include "vesk_core/tasks/make_task_app.hpp"

namespace drive_kept_failures_test {

using drive_test::Answer;
using drive_test::DriveHost;
using drive_test::FakeDriveStore;
using google_test::tool_error;
using vesk_core::Json;
using namespace std::chrono_literals;

// Ends with the account's address and has no folder id, so each account has one whole-Drive entry,
// which holds the marker, the result or a kept failure.
const std::string kWholeDriveKey = "google_drive_summarize_total_files_by_type_ada@example.com";
// 50 is a 400th of the default call budget: the whole-Drive count, which needs 200,001
// requests, gets 500; the folder count, which needs 100,001, gets 250.
std::string budget_stop(int requests) {
    // Gives only the end of the message, so tests search for it inside the detail and do not fix
    // how the sentence begins. budget_stop(500) contains "more than 500 times for one call".
    return " was asked more than " + std::to_string(requests) +
           " times for one call, the limit set by VESK_MAX_CALL_REQUESTS; the call was stopped.";
}

class KeptCountFailures : public ::testing::Test {
protected:
    // The settings map is a parameter so that a derived fixture can change it before the host is
    // built. A map passed in replaces the default and is not merged with it.
    explicit KeptCountFailures(std::map<std::string, std::string> settings = {{"VESK_MAX_CALL_REQUESTS", "50"}})
        : host(std::move(settings)) {
        host.config->set_override("VESK_DATA_DIR", host.data_dir);
        task_app = vesk_core::tasks::make_task_app(host.config, host.cache);  // no worker: counts run in the request
        EXPECT_EQ(host.link(), 307);
        // Linking the account makes requests of its own; clearing them keeps the counts in the
        // tests to what the Drive counts send.
        host.google.clear_requests();
        // The tree is one folder with one PDF in it, so a count that succeeds gives documents 1
        // both for "reports" and for the whole Drive.
        host.drive().add_file(Json{{"id", "reports"}, {"mimeType", FakeDriveStore::kFolderMime},
                                   {"parents", {FakeDriveStore::kRootId}}});
        host.drive().add_file(Json{{"mimeType", "application/pdf"}, {"parents", {"reports"}}});
    }

    // Calls the same host over MCP with the key and token joined by a colon, so a test can compare
    // a tool's error with the HTTP detail.
    Json tool(const std::string& name, const Json& arguments) {
        return host.mcp_call("google_drive", name, arguments, host.key + ":" + host.token);
    }
    // Polls the whole-Drive count until it answers other than 200 "processing"; that answer.
    Answer poll_until_settled() {
        Answer answer;
        EXPECT_TRUE(vesk_test::wait_until(
            [&] {
                answer = host.post("/summarize_total_files_by_type");
                // The status is looked at first because an error answer carries "detail" and need
                // not have "data". A 200 without is_processing counts as settled.
                return answer.status != 200 || !answer.body["data"].value("is_processing", false);
            },
            20s));
        // After a timeout this is still the last "processing" answer; the EXPECT has then already
        // marked the test as failed.
        return answer;
    }

    // Members are destroyed in reverse order, so the task app goes first, while the host it was
    // built from is still there.
    DriveHost host;
    std::shared_ptr<vesk_core::tasks::TaskApp> task_app;
};

TEST_F(KeptCountFailures, AWholeDriveCountPastItsBudgetIsKeptAndMakesOneRunsRequestsHoweverOftenPolled) {
    // Listings now go on without end, so the call budget is what stops the count.
    host.drive().set_endless_pages(FakeDriveStore::EndlessPages::FreshTokens);
    const auto first = host.post("/summarize_total_files_by_type");
    ASSERT_EQ(first.status, 200) << first.body.dump();
    // The first call answers before the count is done: the job runs in the background, and its
    // failure is seen by a later poll.
    EXPECT_TRUE(first.body["data"].value("is_processing", false));

    const Answer settled = poll_until_settled();
    ASSERT_EQ(settled.status, 502) << settled.body.dump();
    const std::string detail = settled.body.value("detail", "");
    EXPECT_NE(detail.find(budget_stop(500)), std::string::npos) << detail;
    // Taken once the run has settled; the polls below must leave this number unchanged.
    const std::size_t one_run = host.drive_requests().size();
    EXPECT_LE(one_run, 500u);
    // Together with the line above this asks for 401 to 500 requests, so the run did use up its
    // budget and did not stop early for some other reason.
    EXPECT_GT(one_run, 400u);

    // Twenty rounds over HTTP and MCP make 40 calls. If a kept failure started a new count, each
    // run could add up to 500 requests.
    for (int poll = 0; poll < 20; ++poll) {
        const auto again = host.post("/summarize_total_files_by_type");
        EXPECT_EQ(again.status, 502);
        EXPECT_EQ(again.body.value("detail", ""), detail);
        EXPECT_EQ(tool_error(tool("google_drive_summarize_total_files_by_type", Json::object())), detail);
    }
    EXPECT_EQ(host.drive_requests().size(), one_run) << "a kept failure starts no count";
    // The entry is the detail behind the prefix "failed: ", and callers are given the text without
    // that prefix.
    EXPECT_EQ(host.cache->get(kWholeDriveKey), "failed: " + detail);
}

class ShortKeptCountFailures : public KeptCountFailures {
protected:
    // The budget is repeated because this map replaces the default one; without it the count would
    // run under the default budget. The second setting lets a kept failure expire after one
    // second.
    ShortKeptCountFailures()
        : KeptCountFailures({{"VESK_MAX_CALL_REQUESTS", "50"}, {"VESK_COUNT_FAILURE_SECONDS", "1"}}) {}
};

TEST_F(ShortKeptCountFailures, AKeptFailureExpiresAndTheNextPollStartsAgain) {
    host.drive().set_endless_pages(FakeDriveStore::EndlessPages::FreshTokens);
    (void)host.post("/summarize_total_files_by_type");
    ASSERT_EQ(poll_until_settled().status, 502);

    // Lets listings end again, so the count started after the expiry can finish and show a real
    // result.
    host.drive().set_endless_pages(FakeDriveStore::EndlessPages::Off);
    // The failure was stored before this pause began, so 1.1 s is sure to outlast its life of 1 s.
    std::this_thread::sleep_for(1100ms);
    const auto next = host.post("/summarize_total_files_by_type");
    ASSERT_EQ(next.status, 200) << next.body.dump();
    // A new marker and not the old 502: the expired failure no longer blocks the count.
    EXPECT_TRUE(next.body["data"].value("is_processing", false)) << "a new count began";
    const Answer counted = poll_until_settled();
    ASSERT_EQ(counted.status, 200) << counted.body.dump();
    EXPECT_EQ(counted.body["data"]["total_all_files"], (Json{{"documents", 1}}));
}

// The folder count runs in the request here: its first call answers the limit itself.
TEST_F(KeptCountFailures, AFolderCountPastItsBudgetIsKeptOverHttpAndMcp) {
    host.drive().set_endless_pages(FakeDriveStore::EndlessPages::FreshTokens);
    const auto first = host.post("/summarize_folder_files_by_type", Json{{"folder_id", "reports"}});
    ASSERT_EQ(first.status, 502) << first.body.dump();
    const std::string detail = first.body.value("detail", "");
    // The folder count's share is 250, half of the whole-Drive count's 500, from the same setting
    // of 50.
    EXPECT_NE(detail.find(budget_stop(250)), std::string::npos) << detail;
    const std::size_t one_run = host.drive_requests().size();
    EXPECT_LE(one_run, 250u);

    // The same text from the second HTTP call and from the tool shows that both read the kept
    // failure; the unchanged request count below confirms that neither asked Drive.
    EXPECT_EQ(host.post("/summarize_folder_files_by_type", Json{{"folder_id", "reports"}}).body.value("detail", ""),
              detail);
    EXPECT_EQ(tool_error(tool("google_drive_summarize_folder_files_by_type", Json{{"request", {{"folder_id", "reports"}}}})),
              detail);
    EXPECT_EQ(host.drive_requests().size(), one_run);
}

// Members of another type are Drive's fault (502 naming the record and the member), not an
// empty listing: nothing is stored, and the next call asks Drive again.
TEST_F(KeptCountFailures, MembersOfAnotherTypeAre502AndTheNextCallAsksDriveAgain) {
    // Each case names the member to spoil by its JSON pointer, how to spoil it, the detail
    // expected, and whether the failing call goes over MCP or HTTP.
    const struct {
        const char* pointer;
        vesk_test::HostileJson kind;
        const char* detail;
        bool over_mcp;
    } cases[] = {
        {"/files", vesk_test::HostileJson::kText, "Google Drive answered a page of a folder listing without a list 'files'.",
         false},
        {"/files/0/mimeType", vesk_test::HostileJson::kWrongType,
         "Google Drive answered a file of a folder listing without a text 'mimeType'.", true},
        {"/nextPageToken", vesk_test::HostileJson::kList,
         "Google Drive answered a page of a listing without a text 'nextPageToken'.", false},
    };
    const Json summary{{"folder_id", "reports"}, {"summary", {{"documents", 1}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        // Spoils one answer: the first call below meets it, and the second gets a proper listing
        // without any reset.
        host.google.answer_hostile_json("/drive/v3/files", c.pointer, c.kind);
        const std::size_t before = host.drive().list_calls();
        if (c.over_mcp) {
            EXPECT_EQ(tool_error(tool("google_drive_summarize_folder_files_by_type",
                                      Json{{"request", {{"folder_id", "reports"}}}})),
                      c.detail);
        } else {
            const auto answer = host.post("/summarize_folder_files_by_type", Json{{"folder_id", "reports"}});
            EXPECT_EQ(answer.status, 502);
            EXPECT_EQ(answer.body.value("detail", ""), c.detail);
        }
        const auto again = host.post("/summarize_folder_files_by_type", Json{{"folder_id", "reports"}});
        EXPECT_EQ(again.status, 200) << again.body.dump();
        EXPECT_EQ(again.body["data"], summary);
        // "reports" has no sub-folders, so each call makes one listing: the spoiled one and the
        // good one give before + 2. A kept failure would have left it at before + 1.
        EXPECT_EQ(host.drive().list_calls(), before + 2) << "the second call asked Drive again";
        // The second call stored a summary. Left there, it would answer the next case from the
        // cache, and the spoiled listing would not be reached.
        host.cache->delete_key("google_drive_summarize_folder_total_files_ada@example.com_reports");
    }
}

// The whole-Drive count's job meets `{"files": "12"}` at its first listing: it stores
// nothing, and the next poll starts a count that asks Drive again.
TEST_F(KeptCountFailures, AWholeDriveListingOfAnotherTypeCachesNothing) {
    host.google.answer_hostile_json("/drive/v3/files", "/files", vesk_test::HostileJson::kText);
    EXPECT_TRUE(host.post("/summarize_total_files_by_type").body["data"].value("is_processing", false));
    // The marker going away is the sign that the job has ended. Unlike a stop at the budget, this
    // failure leaves no "failed: " entry, so the key ends up absent.
    ASSERT_TRUE(vesk_test::wait_until([&] { return !host.cache->get(kWholeDriveKey).has_value(); }, 10s))
        << "the failed count left " << host.cache->get(kWholeDriveKey).value_or("");
    const std::size_t before = host.drive().list_calls();
    EXPECT_EQ(before, 1u) << "the root lookup failed";
    // Started through the tool this time: with nothing stored, it begins a new count and answers
    // "processing" as the HTTP call did.
    const Json started = tool("google_drive_summarize_total_files_by_type", Json::object());
    EXPECT_TRUE(started.at("structuredContent").at("data").value("is_processing", false)) << started.dump();
    const Answer counted = poll_until_settled();
    ASSERT_EQ(counted.status, 200) << counted.body.dump();
    EXPECT_EQ(counted.body["data"]["total_all_files"], (Json{{"documents", 1}}));
    // The result came from new listings and not from anything kept of the failed run.
    EXPECT_GT(host.drive().list_calls(), before);
}

}  // namespace drive_kept_failures_test
