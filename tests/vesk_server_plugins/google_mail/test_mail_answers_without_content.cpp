// A 2xx without content is no answer to a route that needs Gmail's message, list or
// settings: 502 naming the status, over HTTP and MCP alike, and neither is JSON `null` in
// a 200. A 205 holds no content either. A route that needs nothing of
// Gmail's answer (a delete, a trash, a label's removal) keeps its own answer.
#include <gtest/gtest.h>

#include <string>

#include "mail_host.hpp"

namespace mail_answers_without_content_test {

using google_test::tool_error;
using vesk_core::Json;

constexpr const char* kNoContent = "Google's gmail API answered 204 with no content.";

class MailAnswersWithoutContent : public ::testing::Test {
protected:
    // EXPECT rather than ASSERT, because ASSERT returns from the function, which a constructor
    // does not allow. A successful link ends in a redirect, hence 307.
    MailAnswersWithoutContent() { EXPECT_EQ(host.link(), 307); }
    mail_plugin_test::MailHost host;
};

TEST_F(MailAnswersWithoutContent, ARouteThatNeedsGmailsAnswerIs502On204) {
    // Each row pairs a route with the end of the Gmail path it requests. The ids need no stored
    // message, label or thread, since the armed answer stands in for the lookup.
    const struct {
        const char* route;
        const char* answered_suffix;
        Json body;
    } roads[] = {
        {"/list_labels", "/labels", Json::object()},
        {"/list_emails", "/messages", Json::object()},
        {"/get_email_details", "/messages/m1", Json{{"email_id", "m1"}}},
        {"/modify_email", "/m1/modify", Json{{"email_id", "m1"}, {"add_labels", {"STARRED"}}}},
        {"/untrash_email", "/m1/untrash", Json{{"email_id", "m1"}}},
        {"/get_label_details", "/labels/Label_1", Json{{"label_id", "Label_1"}}},
        {"/list_threads", "/threads", Json::object()},
        {"/thread_details", "/threads/t1", Json{{"thread_id", "t1"}}},
        {"/list_drafts", "/drafts", Json::object()},
        {"/get_auto_reply", "/settings/vacation", Json::object()},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.route);
        // Armed just before the call that uses it, so each row meets its own empty answer.
        host.google.gmail().answer_next_without_content(road.answered_suffix);
        const auto answer = host.post(road.route, road.body);
        EXPECT_EQ(answer.status, 502) << answer.body.dump();
        // The default makes an absent `detail` compare as empty text, so the check fails with the
        // body printed instead of throwing.
        EXPECT_EQ(answer.body.value("detail", std::string()), kNoContent) << answer.body.dump();
    }
}

TEST_F(MailAnswersWithoutContent, JsonNullIsNoMessageOverHttpAndMcp) {
    const std::string not_an_object = "Google's gmail API answered 200 with JSON that is not an object.";
    const struct {
        const char* route;
        const char* tool;
        const char* answered_suffix;
        Json body;
    } roads[] = {
        {"/get_email_details", "get_email_details", "/messages/m1", Json{{"email_id", "m1"}}},
        {"/modify_email", "modify_email", "/m1/modify", Json{{"email_id", "m1"}, {"add_labels", {"STARRED"}}}},
        {"/list_labels", "list_labels", "/labels", Json::object()},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.route);
        // `nullptr` becomes the JSON text `null`: the answer has content and parses, so only a
        // check that it is an object can refuse it.
        host.google.gmail().answer_next(road.answered_suffix, nullptr);
        const auto answer = host.post(road.route, road.body);
        EXPECT_EQ(answer.status, 502) << answer.body.dump();
        EXPECT_EQ(answer.body.value("detail", std::string()), not_an_object) << answer.body.dump();

        // The HTTP call used up the first armed answer, so the tool call needs another. A tool
        // result carries no HTTP status, so its error text is compared with the same sentence.
        host.google.gmail().answer_next(road.answered_suffix, nullptr);
        EXPECT_EQ(tool_error(host.tool(road.tool, road.body)), not_an_object);
    }
}

TEST_F(MailAnswersWithoutContent, A205IsNoContentEither) {
    // The status is passed here because the default is 204, and the expected text must name the
    // one Gmail really gave.
    host.google.gmail().answer_next_without_content("/messages/m1", 205);
    const auto answer = host.post("/get_email_details", Json{{"email_id", "m1"}});
    EXPECT_EQ(answer.status, 502) << answer.body.dump();
    EXPECT_EQ(answer.body.value("detail", std::string()), "Google's gmail API answered 205 with no content.");
}

TEST_F(MailAnswersWithoutContent, SendEmailOn204Is502OverHttpAndMcp) {
    host.google.gmail().answer_next_without_content("/messages/send");
    // The two empty strings of each item are its file name and content type, which makes it a
    // plain form field. The form takes the recipient as text, while the tool below takes a list.
    const auto sent = host.send_form("/send_email", {{"mail_to", "bob@example.com", "", ""}, {"mail_subject", "s", "", ""}});
    EXPECT_EQ(sent.status, 502) << sent.body.dump();
    EXPECT_EQ(sent.body.value("detail", std::string()), kNoContent);

    host.google.gmail().answer_next_without_content("/messages/send");
    EXPECT_EQ(tool_error(host.tool("send_email", Json{{"mail_to", {"bob@example.com"}}, {"mail_subject", "s"}})),
              kNoContent);
    // A tool called with no `request` at all must report the empty answer in the same way.
    host.google.gmail().answer_next_without_content("/labels");
    EXPECT_EQ(tool_error(host.tool("list_labels")), kNoContent);
}

TEST_F(MailAnswersWithoutContent, RoutesThatNeedNoContentStillSucceedOn204) {
    // The armed path is built from the id the fake assigns. As Gmail's answer is empty, the
    // `email_id` in the route's answer has to come from the request.
    const std::string id = host.google.gmail().add_message("ada@example.com", "Subject: hi\r\n\r\nbody", {"INBOX"});
    host.google.gmail().answer_next_without_content("/" + id + "/trash");
    const auto trashed = host.post("/trash_email", Json{{"email_id", id}});
    EXPECT_EQ(trashed.status, 200) << trashed.body.dump();
    EXPECT_EQ(trashed.body["data"]["email_id"], id) << trashed.body.dump();

    // The suffix now ends in the id itself, which matches the delete and not the trash request
    // before it.
    host.google.gmail().answer_next_without_content("/messages/" + id);
    const auto deleted = host.post("/delete_email", Json{{"email_id", id}});
    EXPECT_EQ(deleted.status, 200) << deleted.body.dump();

    // The label is created first because its id, assigned by the fake, is part of the path to arm.
    const std::string label = host.google.gmail().add_label("ada@example.com", Json{{"name", "Old"}});
    host.google.gmail().answer_next_without_content("/labels/" + label);
    const auto removed = host.post("/delete_labels", Json{{"label_id", label}});
    EXPECT_EQ(removed.status, 200) << removed.body.dump();
}

}  // namespace mail_answers_without_content_test
