// The Gmail routes, tools and label statistics against a Gmail that cannot be trusted
// (label lists past any mailbox, counts at the 64-bit edges, error texts of any length)
// and caller ids that would leave their path segment.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "mail_fixture.hpp"
#include "mail_host.hpp"
#include "support/child_processes.hpp"
#include "support/failed_background_run.hpp"
#include "support/log_capture.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/http/background_tasks.hpp"
#include "vesk_server_plugins/google_mail/helper/labels.hpp"

namespace mail_bounds_test {

using google_test::tool_error;

using vesk_core::Json;
namespace helper = vesk_server_plugins::google_mail::helper;

// Links the account, then clears the request log, so a test that counts Gmail calls sees only its
// own.
class MailBounds : public ::testing::Test {
protected:
    MailBounds() {
        EXPECT_EQ(host.link(), 307);
        host.google.clear_requests();
    }
    mail_plugin_test::MailHost host;
};

TEST_F(MailBounds, CallerIdsThatWouldLeaveTheirSegmentAre422NamingTheField) {
    // `others` holds valid values for the route's remaining fields, so the refusal can only be
    // about `field`. The attachment route is listed twice for this reason, once for each of its
    // two ids.
    struct Case {
        const char* route;
        const char* field;
        Json others;
    };
    const std::vector<Case> cases{
        {"/get_email_details", "email_id", Json::object()},
        {"/modify_email", "email_id", Json::object()},
        {"/delete_email", "email_id", Json::object()},
        {"/trash_email", "email_id", Json::object()},
        {"/untrash_email", "email_id", Json::object()},
        {"/get_label_details", "label_id", Json::object()},
        {"/modify_labels", "label_id", Json{{"name", "n"}}},
        {"/delete_labels", "label_id", Json::object()},
        {"/thread_details", "thread_id", Json::object()},
        {"/modify_thread", "thread_id", Json::object()},
        {"/get_draft", "draft_id", Json::object()},
        {"/get_attachment", "message_id", Json{{"attachment_id", "a1"}}},
        {"/get_attachment", "attachment_id", Json{{"message_id", "m1"}}},
    };
    // As a whole path segment, "." and ".." are resolved away: `/messages/..` would address the
    // parent path. URL handling treats %2e as a dot in either letter case, so "%2E%2e" counts as
    // "..". Four values over thirteen rows make 52 requests.
    for (const std::string value : {".", "..", "%2e", "%2E%2e"}) {
        for (const auto& c : cases) {
            Json body = c.others;
            body[c.field] = value;
            const auto answer = host.post(c.route, body);
            // ASSERT, because the next line indexes `detail` as a list of validation errors, a
            // form other refusals need not have; the empty id below is answered with plain text.
            ASSERT_EQ(answer.status, 422) << c.route << " " << body.dump() << " " << answer.body.dump();
            EXPECT_EQ(answer.body["detail"][0]["loc"], Json::array({"body", c.field})) << c.route << " " << value;
        }
    }
    // The draft routes that take a form judge the id alike.
    const auto form = host.send_form("/modify_draft", {{"draft_id", "%2e%2e", "", ""}, {"mail_subject", "s", "", ""}});
    EXPECT_EQ(form.status, 422) << form.body.dump();
    EXPECT_EQ(form.body["detail"][0]["loc"], Json::array({"body", "draft_id"}));
    // The refusal has to come before any request is made: after all the calls above, the log is
    // still empty.
    EXPECT_TRUE(host.gmail_calls().empty()) << "nothing reached Gmail";
    // Over MCP the same refusal is one text, with the field's location written as `body.email_id`.
    EXPECT_EQ(tool_error(host.tool("get_email_details", Json{{"email_id", "%2E"}})),
              "1 validation error for request\nbody.email_id\n  Value error, email_id must not be '.' or '..' "
              "[type=value_error]");
    // An empty id keeps its own refusal.
    EXPECT_EQ(host.post("/get_email_details", Json{{"email_id", ""}}).body["detail"],
              "An error occurred: email_id is required.");
    EXPECT_TRUE(host.gmail_calls().empty());
}

// Slashes do not make an id invalid; they are percent-encoded. "m/../../drafts" becomes
// "m%2F..%2F..%2Fdrafts", so its dots stay inside one segment and cannot climb to the drafts.
// Likewise '?' and '#' cannot start a query or a fragment. The answers are ignored, as only the
// requested paths matter.
TEST_F(MailBounds, AnIdWithSlashesReachesGmailAsOneSegment) {
    (void)host.post("/get_email_details", Json{{"email_id", "m/../../drafts"}});
    (void)host.tool("thread_details", Json{{"thread_id", "t?x#y"}});
    EXPECT_EQ(host.gmail_calls(), (std::vector<std::string>{"GET /gmail/v1/users/me/messages/m%2F..%2F..%2Fdrafts",
                                                            "GET /gmail/v1/users/me/threads/t%3Fx%23y"}));
}

TEST_F(MailBounds, GmailsErrorTextIsCutInTheAnswer) {
    // Of the ten million characters Gmail sends, 1000 are kept and " [cut]" marks the loss. The
    // prefix with the status is not counted in the 1000.
    const std::string cut = "An error occurred: Google API error 500: " + std::string(1000, 'e') + " [cut]";
    host.google.gmail().fail_next("/messages/m1", 500, std::string(10'000'000, 'e'));
    const auto answer = host.post("/get_email_details", Json{{"email_id", "m1"}});
    EXPECT_EQ(answer.body["detail"], cut) << answer.status;
    host.google.gmail().fail_next("/messages/m1", 500, std::string(10'000'000, 'e'));
    EXPECT_EQ(tool_error(host.tool("get_email_details", Json{{"email_id", "m1"}})), cut);
}

// An answer is held for the call as the records of its walks are, with the tree of
// Gmail's answer it was made from (about 1.7 MB in all): a thread of about 600 kB (800 kB
// of answer) passes a budget of 2 MiB over HTTP, where it is written once, but not over
// MCP, whose answer holds it twice (its text and its structured content).
TEST(MailAnswerBudget, AThreadsAnswerCountsAgainstTheBytesOfOneCallBothCopiesOverMcp) {
    struct Case {
        const char* budget;
        int status;
        bool tool_fails;
    };
    // The first budget is too small for either road. At 2097152 the 1.7 MB of the HTTP answer fit,
    // but a second copy of 800 kB brings MCP to about 2.5 MB, which only the last budget of
    // 4194304 holds.
    for (const Case& c : {Case{"1048576", 502, true}, Case{"2097152", 200, true}, Case{"4194304", 200, false}}) {
        SCOPED_TRACE(c.budget);
        // The budget is a setting given at construction, so each case needs a new host, and with
        // it a new link and a new message.
        mail_plugin_test::MailHost host(std::map<std::string, std::string>{{"VESK_MAX_WALK_BYTES", c.budget}});
        ASSERT_EQ(host.link(), 307);
        const std::string raw = "Content-Type: text/plain; charset=utf-8\nMIME-Version: 1.0\nTo: ada@example.com\n"
                                "From: bob@example.com\nSubject: long\n\n" +
                                std::string(600'000, 'a') + "\n";
        const std::string id = host.google.gmail().add_message("ada@example.com", raw, {"INBOX"});
        // The fake assigns the thread id when the message is added, so it is read back from the
        // stored message.
        const Json request{{"thread_id", host.google.gmail().message("ada@example.com", id)->at("threadId")}};
        const std::string refused = "An outside service answered more than " + std::string(c.budget) +
                                    " bytes for one call to hold, the limit set by VESK_MAX_WALK_BYTES; the call was "
                                    "stopped. Raise VESK_MAX_WALK_BYTES to serve it.";

        const auto answer = host.post("/thread_details", request);
        // Failure output is cut to 300 characters, since a served answer is about 800 kB long.
        EXPECT_EQ(answer.status, c.status) << answer.body.dump().substr(0, 300);
        if (c.status == 502) {
            EXPECT_EQ(answer.body["detail"], refused);
        }
        const Json result = host.tool("thread_details", request);
        if (c.tool_fails) {
            EXPECT_EQ(tool_error(result), refused);
        } else {
            // The default of `true` makes a result without the flag count as a failure, so success
            // has to be stated.
            EXPECT_FALSE(result.value("isError", true)) << result.dump().substr(0, 300);
        }
    }
}

TEST_F(MailBounds, AProfileWithoutATextAddressIsNamedInGmailsWordsNotTheLibrarys) {
    const std::string detail = "An error occurred: Gmail answered the profile without a text 'emailAddress'.";
    // A number, a list and null: each is present under the right name but is not text. Sending
    // reads the profile, so each send below needs its own armed answer.
    for (const Json& address : {Json(5), Json::array({"ada@example.com"}), Json(nullptr)}) {
        host.google.gmail().answer_next("/profile", Json{{"emailAddress", address}});
        const auto sent = host.send_form("/send_email", {{"mail_to", "bob@example.com", "", ""}, {"mail_subject", "s", "", ""}});
        EXPECT_EQ(sent.body["detail"], detail) << address.dump();
        host.google.gmail().answer_next("/profile", Json{{"emailAddress", address}});
        EXPECT_EQ(tool_error(host.tool("send_email", Json{{"mail_to", {"bob@example.com"}}, {"mail_subject", "s"}})),
                  detail);
    }
}

// Runs the label statistics without a plug-in host: the helper gets the fixture's credentials and
// an in-memory cache that starts empty for each test, so no earlier marker or result can answer
// for the run.
class LabelStatisticsBounds : public mail_test::MailFixture {
protected:
    // One background run for user-1; what it stored, if anything.
    std::optional<std::string> run_statistics() {
        // The request only queues its work in `tasks`; Gmail is read when `run_all` carries it
        // out. What the cache holds afterwards is the outcome: statistics as JSON, a kept "failed:
        // " text, or nothing when the run failed in another way.
        vesk_core::http::BackgroundTasks tasks;
        (void)helper::handle_label_stats_request(
            helper::LabelStatsConfig{credentials_, helper::LabelStatsContext{"user-1"}, tasks, cache_});
        auto run = tasks.take();
        vesk_core::http::BackgroundRunner::run_all(run);
        return cache_->get("mail::label_stats_user-1");
    }
    std::shared_ptr<vesk_core::cache::CacheService> cache_ = vesk_core::cache::CacheService::in_memory();
};

TEST_F(LabelStatisticsBounds, ALabelListPastAnyMailboxFailsTheRunBeforeAnyLabelIsRead) {
    Json labels = Json::array();
    // `<=` lists one label more than the cap, 20001 for a cap of 20000, the shortest list that
    // must be refused.
    for (std::size_t i = 0; i <= helper::LABEL_STATS_MAX_LABELS; ++i) {
        labels.push_back(Json{{"id", "L" + std::to_string(i)}});
    }
    gmail().answer_next("/labels", Json{{"labels", std::move(labels)}});
    EXPECT_EQ(run_statistics(), "failed: Gmail listed more than 20000 labels; their statistics were not read.")
        << "the cap's failure is kept";
    // The list is the only request, so the count is checked before the first label is fetched.
    EXPECT_EQ(gmail_calls(), std::vector<std::string>{"GET /gmail/v1/users/me/labels"});
}

TEST_F(LabelStatisticsBounds, CountsAtThe64BitEdgesNeverWrap) {
    // The least value is -2^63, so taking 1 from it would leave the signed range and wrap to a
    // large positive count.
    constexpr auto kLeast = std::numeric_limits<std::int64_t>::min();
    gmail().answer_next("/labels", Json{{"labels", {{{"id", "Label_edge"}}}}});
    gmail().answer_next("/labels/Label_edge", Json{{"id", "Label_edge"},
                                                   {"name", "Edge"},
                                                   {"type", "user"},
                                                   {"messagesTotal", kLeast},
                                                   {"messagesUnread", 1},
                                                   {"threadsTotal", std::numeric_limits<std::uint64_t>::max()},
                                                   {"threadsUnread", kLeast}});
    const auto stored = run_statistics();
    ASSERT_TRUE(stored) << "the run failed";
    // The statistics are keyed by position as text, so the only label listed is under "0".
    const Json edge = Json::parse(*stored).at("0");
    EXPECT_EQ(edge.at("messages_total"), kLeast);
    EXPECT_EQ(edge.at("messages_read"), nullptr);  // kLeast - 1 has no 64-bit value
    EXPECT_EQ(edge.at("threads_total"), 0);        // past the 64-bit range: no count
    // 0 - (-2^63) is 2^63, one more than the largest signed value, so the difference is null and
    // not a wrapped number.
    EXPECT_EQ(edge.at("threads_read"), nullptr);   // 0 - kLeast neither
}

TEST_F(LabelStatisticsBounds, AnAnsweredLabelIdThatIsNoSegmentFailsTheRun) {
    // Ids are judged as the run reaches them: INBOX is fetched, then ".." stops the run before a
    // request is built from it. Unlike the cap's failure, this one leaves nothing in the cache.
    gmail().answer_next("/labels", Json{{"labels", {{{"id", "INBOX"}}, {{"id", ".."}}}}});
    EXPECT_EQ(run_statistics(), std::nullopt);
    EXPECT_EQ(gmail_calls(), (std::vector<std::string>{"GET /gmail/v1/users/me/labels",
                                                       "GET /gmail/v1/users/me/labels/INBOX"}));
}

TEST_F(LabelStatisticsBounds, ALabelListOfAnotherShapeFailsTheRunNamingRecordAndMember) {
    // In order: `labels` is an object, `labels` is absent, an id is a number, and a list entry is
    // bare text instead of an object.
    const struct {
        Json listed;
        const char* logged;
    } cases[] = {
        {Json{{"labels", {{"wrong", "type"}}}}, "Gmail answered the label list without a list 'labels'."},
        {Json::object(), "Gmail answered the label list without a list 'labels'."},
        {Json{{"labels", {{{"id", 5}}}}}, "Gmail answered a label without a text 'id'."},
        {Json{{"labels", {"INBOX"}}}, "Gmail answered a label without a text 'id'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed.dump());
        gmail().answer_next("/labels", c.listed);
        // A new capture for each case, so a line logged by an earlier case can't satisfy this one.
        const vesk_test::LogCapture log({vesk_core::log::get("google_mail.helper.labels")});
        EXPECT_EQ(run_statistics(), std::nullopt);
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        // "json.exception" opens the JSON library's own messages; its absence shows that the shape
        // was checked before the members were read.
        EXPECT_EQ(log.text().find("json.exception"), std::string::npos);
    }
}

}  // namespace mail_bounds_test

namespace mail_failed_run_test {

using vesk_core::Json;
namespace mail_helper = vesk_server_plugins::google_mail::helper;
using namespace std::chrono_literals;

// Adds nothing to the fixture; it gives these tests a suite name of their own with the same linked
// host.
class FailedLabelStatistics : public mail_bounds_test::MailBounds {};

// A run that fails in the background other than at a limit leaves no marker behind: the
// next call starts a run of its own, which then answers the statistics.
TEST_F(FailedLabelStatistics, ARunThatFailsEndsAndTheNextCallStartsAgain) {
    // The key ends in the linked account's address; the tests use it to watch and clear the run's
    // state in the host's cache.
    const std::string key = "mail::label_stats_ada@example.com";
    const Json processing{{"message", "Label statistics are being processed in the background."}};
    const struct {
        const char* fault;
        // The fault is armed by a function so that it takes effect in its own turn; arming both up
        // front would let one case meet the other's fault.
        std::function<void()> arm;
        bool over_mcp;
    } cases[] = {
        {"an unreadable answer",
         [&] { host.google.answer_hostile_json("/gmail/v1/users/me/labels", "/labels", vesk_test::HostileJson::kDeep); },
         false},
        {"Gmail's error", [&] { host.google.gmail().fail_next("/labels", 500, "Backend Error"); }, true},
    };
    // Returns the `data` part from either road, the HTTP body or the tool's structured content, so
    // both compare with the same values.
    const auto ask = [&](bool over_mcp) {
        if (!over_mcp) {
            const auto answer = host.post("/total_email_perlabel");
            EXPECT_EQ(answer.status, 200) << answer.body.dump();
            return answer.body["data"];
        }
        const Json result = host.tool("label_stats");
        EXPECT_FALSE(result.value("isError", false)) << result.dump();
        return result.at("structuredContent").value("data", Json());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const vesk_test::LogCapture log({vesk_core::log::get("google_mail.helper.labels")});
        c.arm();
        // The call that starts the run is answered before the run's outcome is known, so even a
        // run bound to fail first reports that it is processing.
        EXPECT_EQ(ask(c.over_mcp), processing);
        const vesk_test::BackgroundRun run{[&] { return ask(c.over_mcp); }, [&] { return host.cache->get(key); },
                                           processing, "[Label Stats] Background processing failed: "};
        vesk_test::expect_failed_run_ended(run, [&] { return log.text(); });
        EXPECT_TRUE(ask(c.over_mcp).contains("0")) << "the statistics of the new run are answered";
        // The new run's statistics are now cached and would answer the next case without starting
        // a run, so they are removed.
        host.cache->delete_key(key);
    }
}

// A run stopped at the label cap would stop there again: its failure is answered 502 over
// both roads, and no poll starts another run until it expires.
TEST_F(FailedLabelStatistics, ARunStoppedAtTheLabelCapIsKeptAndAnswered502) {
    const std::string key = "mail::label_stats_ada@example.com";
    const std::string detail = "Gmail listed more than 20000 labels; their statistics were not read.";
    Json too_many = Json::array();
    for (std::size_t i = 0; i <= mail_helper::LABEL_STATS_MAX_LABELS; ++i) too_many.push_back(Json{{"id", "L" + std::to_string(i)}});
    // The oversized list is armed once. A second run would get the fake's ordinary labels and
    // replace the failure, so the unchanged detail below also shows that none was started.
    host.google.gmail().answer_next("/labels", Json{{"labels", std::move(too_many)}});
    EXPECT_EQ(host.post("/total_email_perlabel").status, 200);
    // Waits for the marker to change. A key that vanished would end the wait too, but the polls
    // below would then not get their 502.
    ASSERT_TRUE(vesk_test::wait_until([&] { return host.cache->get(key) != std::optional<std::string>("processing"); }, 10s));
    for (int poll = 0; poll < 3; ++poll) {
        const auto answer = host.post("/total_email_perlabel");
        EXPECT_EQ(answer.status, 502);
        EXPECT_EQ(answer.body.value("detail", ""), detail);
        EXPECT_EQ(google_test::tool_error(host.tool("label_stats")), detail);
    }
    std::size_t lists = 0;
    // The whole path is compared, so reads of single labels are not counted. Seven calls in all,
    // the first and three polls over each road, must lead to one listing.
    for (const auto& request : host.google.requests()) lists += request.path == "/gmail/v1/users/me/labels" ? 1 : 0;
    EXPECT_EQ(lists, 1u) << "one run, whatever the polls";
}

}  // namespace mail_failed_run_test
