// The message and draft operations against the fake Gmail: the exact Gmail calls, the
// composed mail as Gmail stores it, and the errors callers see.
#include <gtest/gtest.h>

#include "mail_fixture.hpp"
#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/google_mail/helper/drafts.hpp"
#include "vesk_server_plugins/google_mail/helper/emails.hpp"
#include "vesk_server_plugins/google_mail/services/attachments.hpp"

namespace mail_operations_test {

using mail_test::kAda;
using mail_test::raised;
using vesk_core::Json;
using vesk_server_plugins::handler::InputFile;
namespace helper = vesk_server_plugins::google_mail::helper;
namespace rq = vesk_server_plugins::google_mail::requests;
namespace services = vesk_server_plugins::google_mail::services;

std::string header_of(const Json& part, const std::string& name) {
    for (const auto& header : part.at("headers")) {
        if (header.at("name") == name) return header.at("value");
    }
    return "<absent>";
}

class MailOperations : public mail_test::MailFixture {
protected:
    services::GoogleMailEmailsService emails() const { return services::GoogleMailEmailsService(*credentials_); }
};

TEST_F(MailOperations, SendComposesTheMailWithTheProfileSenderInTwoCalls) {
    rq::CreateEmailsRequest request;
    request.mail_to = std::vector<std::string>{"bob@example.com", "carol@example.org"};
    request.mail_from = "someone.else@example.com";
    request.mail_subject = "Quarterly résumé";
    request.mail_body = "<b>numbers</b>";
    const std::string pdf("%PDF-1.4\x00\x01\xFF", 11);
    request.mail_attachments = std::vector<InputFile>{InputFile(pdf, "Q3 \"final\".pdf", pdf.size(), {})};
    request.thread_id = "";
    const Json sent = helper::send_email(request, emails());

    EXPECT_EQ(gmail_calls(), (std::vector<std::string>{"GET /gmail/v1/users/me/profile",
                                                       "POST /gmail/v1/users/me/messages/send"}));
    const Json body = Json::parse(last_gmail_request().body);
    EXPECT_EQ(body.size(), 1u) << body.dump();  // "raw" alone: no "From", no empty "threadId"
    const Json stored = *gmail().message(kAda, sent.at("id").get<std::string>());
    EXPECT_EQ(stored.at("labelIds"), Json::array({"SENT"}));
    const Json& payload = stored.at("payload");
    EXPECT_EQ(payload.at("mimeType"), "multipart/mixed");
    EXPECT_EQ(header_of(payload, "From"), kAda);
    EXPECT_EQ(header_of(payload, "To"), "bob@example.com, carol@example.org");
    EXPECT_EQ(header_of(payload, "Subject"), "Quarterly résumé");
    const Json& file = payload.at("parts").at(1);
    EXPECT_EQ(file.at("filename"), "Q3 \"final\".pdf");
    EXPECT_EQ(file.at("mimeType"), "application/pdf");
    const Json attachment = services::GoogleMailAttachmentsService(*credentials_)
                                .get_attachment(stored.at("id"), file.at("body").at("attachmentId"));
    EXPECT_EQ(vesk_core::crypto::base64url_decode(attachment.at("data").get<std::string>()), pdf);
}

TEST_F(MailOperations, ARepliedSendCarriesTheThreadAndTheReplyHeaders) {
    const std::string first = gmail().add_message(kAda, plain_mail("Hello"), {"INBOX"});
    rq::CreateEmailsRequest request;
    request.mail_to = std::vector<std::string>{"bob@example.com"};
    request.in_reply_to = "<m1@example.com>";
    request.references = "<m0@example.com> <m1@example.com>";
    request.thread_id = first;
    const Json sent = helper::send_email(request, emails());
    EXPECT_EQ(Json::parse(last_gmail_request().body).at("threadId"), first);
    EXPECT_EQ(sent.at("threadId"), first);
    const Json payload = gmail().message(kAda, sent.at("id").get<std::string>())->at("payload");
    EXPECT_EQ(header_of(payload, "In-Reply-To"), "<m1@example.com>");
    EXPECT_EQ(header_of(payload, "References"), "<m0@example.com> <m1@example.com>");
    EXPECT_EQ(payload.at("body").at("data").get<std::string>().empty(), false);
}

TEST_F(MailOperations, MalformedAddressesAndNamelessFilesRefuseTheMailBeforeAnyCall) {
    struct Case {
        const char* name;
        std::function<void(rq::CreateEmailsRequest&)> set;
        std::string message;
    };
    const std::vector<Case> cases{
        {"to", [](auto& r) { r.mail_to = std::vector<std::string>{"bob@example.com", "bob@"}; },
         "An error occurred: Invalid email address in mail_to: bob@"},
        {"cc", [](auto& r) { r.mail_cc = std::vector<std::string>{"Bob <bob@example.com>"}; },
         "An error occurred: Invalid email address in mail_cc: Bob <bob@example.com>"},
        {"bcc", [](auto& r) { r.mail_bcc = std::vector<std::string>{" x@example.com"}; },
         "An error occurred: Invalid email address in mail_bcc:  x@example.com"},
        {"file", [](auto& r) { r.mail_attachments = std::vector<InputFile>{InputFile("x", std::nullopt, 1, {})}; },
         "An error occurred: Every attachment needs a file name."},
    };
    for (const auto& c : cases) {
        rq::CreateEmailsRequest request;
        request.mail_to = std::vector<std::string>{"bob@example.com"};
        c.set(request);
        EXPECT_EQ(raised([&] { helper::send_email(request, emails()); }).message, c.message) << c.name;
    }
    rq::CreateEmailsRequest subject;
    subject.mail_to = std::vector<std::string>{"bob@example.com"};
    subject.mail_subject = "a\nBcc: eve@example.com";
    EXPECT_NE(raised([&] { helper::send_email(subject, emails()); }).message.find("line breaks"), std::string::npos);
    for (const auto& call : gmail_calls()) EXPECT_EQ(call.find("send"), std::string::npos) << call;
    EXPECT_TRUE(gmail().message_ids(kAda).empty());
}

TEST_F(MailOperations, ListSendsOnlyGivenParametersAndATrimmedQuery) {
    for (int i = 0; i < 3; ++i) gmail().add_message(kAda, plain_mail("Invoice " + std::to_string(i)), {"INBOX"});
    gmail().add_message(kAda, plain_mail("Spam offer"), {"SPAM"});
    rq::ListEmailsRequest request;
    request.include_spam_trash = false;
    const Json all = helper::list_emails(request, emails());
    EXPECT_EQ(all.at("resultSizeEstimate"), 3);
    const auto sent = last_gmail_request();
    EXPECT_EQ(sent.query, (std::vector<std::pair<std::string, std::string>>{{"includeSpamTrash", "false"}, {"q", ""}}));

    request.query = "  invoice  ";
    request.max_results = 2;
    const Json page = helper::list_emails(request, emails());
    EXPECT_EQ(last_gmail_request().query_param("q"), "invoice");
    EXPECT_EQ(page.at("messages").size(), 2u);
    request.page_token = page.at("nextPageToken").get<std::string>();
    EXPECT_EQ(helper::list_emails(request, emails()).at("messages").size(), 1u);
    request.query = "   ";
    (void)helper::list_emails(request, emails());
    EXPECT_EQ(last_gmail_request().query_param("q"), "");
}

TEST_F(MailOperations, ReadsDecodeOnRequestAndAMissingIdNeverReachesGmail) {
    const std::string id = gmail().add_message(kAda, plain_mail("Hi", "<p>Grüße</p>"), {"INBOX", "UNREAD"});
    rq::GetEmailDetailsRequest request;
    request.email_id = id;
    request.format = "full";
    request.decode = false;
    const Json plain = helper::get_email_details(request, emails());
    EXPECT_EQ(plain, *gmail().message(kAda, id));
    EXPECT_FALSE(last_gmail_request().has_query_param("metadataHeaders"));
    request.decode = true;
    EXPECT_EQ(helper::get_email_details(request, emails()).at("payload").at("body").at("data"), "<p>Grüße</p>\n");
    request.format = "raw";
    EXPECT_EQ(helper::get_email_details(request, emails()).at("raw"), *gmail().raw_message(kAda, id));
    request.format = "metadata";
    request.decode = false;
    request.metadata_headers = std::vector<std::string>{"Subject"};
    EXPECT_EQ(helper::get_email_details(request, emails()).at("payload").at("headers"),
              Json::parse(R"([{"name":"Subject","value":"Hi"}])"));

    google_.clear_requests();
    request.email_id = std::nullopt;
    EXPECT_EQ(raised([&] { helper::get_email_details(request, emails()); }).message,
              "An error occurred: email_id is required.");
    rq::UntrashEmailRequest untrash;
    untrash.email_id = "";
    EXPECT_EQ(raised([&] { helper::untrash_email(untrash, emails()); }).message, "An error occurred: email_id is required.");
    EXPECT_TRUE(gmail_calls().empty());
}

TEST_F(MailOperations, RelabelTrashDeleteAndTheirRefusals) {
    const std::string id = gmail().add_message(kAda, plain_mail("Hi"), {"INBOX", "UNREAD"});
    rq::ModifyEmailRequest modify;
    modify.email_id = id;
    modify.remove_labels = std::vector<std::string>{"UNREAD"};
    EXPECT_EQ(helper::modify_email(modify, emails()).at("labelIds"), Json::array({"INBOX"}));
    EXPECT_EQ(Json::parse(last_gmail_request().body), Json::parse(R"({"addLabelIds":null,"removeLabelIds":["UNREAD"]})"));

    rq::TrashEmailRequest trash;
    trash.email_id = id;
    EXPECT_EQ(helper::trash_email(trash, emails()),
              (Json{{"message", "Email with ID " + id + " moved to trash successfully."}, {"email_id", id}}));
    rq::UntrashEmailRequest untrash;
    untrash.email_id = id;
    EXPECT_EQ(helper::untrash_email(untrash, emails()).at("labelIds"), Json::array({"INBOX"}));
    rq::DeleteEmailRequest remove;
    remove.email_id = id;
    EXPECT_EQ(helper::delete_email(remove, emails()),
              (Json{{"message", "Email with ID " + id + " deleted successfully."}, {"email_id", id}}));
    EXPECT_TRUE(gmail().message_ids(kAda).empty());

    // A refused delete or trash is the wrapped error, like untrash; never a success.
    const auto deleted = raised([&] { helper::delete_email(remove, emails()); });
    EXPECT_EQ(deleted.gmail_status, 404);
    EXPECT_EQ(deleted.message.rfind("An error occurred: ", 0), 0u);
    EXPECT_NE(deleted.message.find("Requested entity was not found."), std::string::npos);
    EXPECT_EQ(raised([&] { helper::trash_email(trash, emails()); }).gmail_status, 404);
    EXPECT_EQ(raised([&] { helper::untrash_email(untrash, emails()); }).gmail_status, 404);
    modify.add_labels = std::vector<std::string>{"NO_SUCH_LABEL"};
    EXPECT_EQ(raised([&] { helper::modify_email(modify, emails()); }).gmail_status, 404);
}

class DraftOperations : public mail_test::MailFixture {
protected:
    DraftOperations() : attachments_(*credentials_) {}
    services::GoogleMailDraftsService drafts() const { return services::GoogleMailDraftsService(*credentials_, attachments_); }
    services::GoogleMailAttachmentsService attachments_;
};

TEST_F(DraftOperations, CreateAndReplaceComposeWholeDraftsAndNeedContent) {
    rq::CreateDraftRequest create;
    create.mail_cc = std::vector<std::string>{"bob@example.com"};
    create.mail_attachments = std::vector<InputFile>{InputFile("x", "a.txt", 1, {})};
    EXPECT_EQ(raised([&] { helper::create_draft(create, drafts()); }).message,
              "An error occurred: A field is required. Try to fill in the mail_to, mail_subject, or mail_body field.");
    EXPECT_TRUE(gmail_calls().empty());

    create.mail_subject = " ";
    create.mail_from = "other@example.com";
    const Json draft = helper::create_draft(create, drafts());
    EXPECT_EQ(gmail_calls(), (std::vector<std::string>{"GET /gmail/v1/users/me/profile", "POST /gmail/v1/users/me/drafts"}));
    const Json body = Json::parse(last_gmail_request().body);
    EXPECT_EQ(body.size(), 1u);
    EXPECT_EQ(body.at("message").size(), 1u);  // {"message": {"raw"}} and nothing else
    const std::string draft_id = draft.at("id");
    const Json stored = *gmail().message(kAda, *gmail().draft_message_id(kAda, draft_id));
    EXPECT_EQ(header_of(stored.at("payload"), "From"), kAda);
    EXPECT_EQ(header_of(stored.at("payload"), "In-Reply-To"), "<absent>");

    rq::ModifyDraftRequest modify;
    modify.draft_id = draft_id;
    modify.mail_subject = "Only a subject";
    (void)helper::modify_draft(modify, drafts());
    const Json replaced = *gmail().message(kAda, *gmail().draft_message_id(kAda, draft_id));
    EXPECT_EQ(header_of(replaced.at("payload"), "Subject"), "Only a subject");
    EXPECT_EQ(header_of(replaced.at("payload"), "Cc"), "");
    EXPECT_EQ(replaced.at("payload").at("mimeType"), "text/html");  // the old attachment is gone
    modify.draft_id = "r-unknown";
    EXPECT_EQ(raised([&] { helper::modify_draft(modify, drafts()); }).gmail_status, 404);
}

TEST_F(DraftOperations, ListReadAndSendPassGmailsErrorsThroughUnwrapped) {
    rq::CreateDraftRequest create;
    create.mail_to = std::vector<std::string>{"bob@example.com"};
    create.mail_body = "Grüße";
    const std::string draft_id = helper::create_draft(create, drafts()).at("id");

    rq::ListDraftRequest list;
    list.include_spam_trash = false;
    list.query = "";
    EXPECT_EQ(helper::list_drafts(list, drafts()).at("drafts").at(0).at("id"), draft_id);
    EXPECT_EQ(last_gmail_request().query,
              (std::vector<std::pair<std::string, std::string>>{{"includeSpamTrash", "false"}, {"q", ""}}));

    rq::GetDraftRequest get;
    get.draft_id = draft_id;
    get.format = "full";
    get.decode = true;
    EXPECT_EQ(helper::get_draft(get, drafts()).at("message").at("payload").at("body").at("data"), "\nGrüße\n");
    get.format = std::nullopt;
    (void)helper::get_draft(get, drafts());
    EXPECT_FALSE(last_gmail_request().has_query_param("format"));

    rq::SendDraftRequest send;
    send.draft_id = draft_id;
    const Json sent = helper::send_draft(send, drafts());
    EXPECT_EQ(Json::parse(last_gmail_request().body), (Json{{"id", draft_id}}));
    EXPECT_EQ(sent.at("labelIds"), Json::array({"SENT"}));
    try {
        (void)helper::send_draft(send, drafts());
        ADD_FAILURE() << "a sent draft is gone";
    } catch (const vesk_server_plugins::google::oauth::GoogleApiError& error) {
        EXPECT_EQ(error.google_status(), 404);
    }
    get.draft_id = std::nullopt;
    EXPECT_THROW((void)helper::get_draft(get, drafts()), vesk_core::ValueError);
}

// A wrapped failure tells the caller Gmail's words, the log only its cause's log text, and
// keeps the cause nested.
TEST(MailWrappedFailures, KeepTheCausesLogTextAndItsCause) {
    const auto failure = raised([] {
        helper::guarded([]() -> int {
            throw vesk_server_plugins::google::oauth::GoogleApiError(500, "echoed Authorization: Bearer ya29.token");
        });
    });
    EXPECT_EQ(failure.message, "An error occurred: Google API error 500: echoed Authorization: Bearer ya29.token");
    EXPECT_EQ(failure.gmail_status, 500);
    try {
        helper::guarded([]() -> int { throw vesk_server_plugins::google::oauth::GoogleApiError(500, "echoed"); });
    } catch (const vesk_core::ValueError& error) {
        EXPECT_EQ(vesk_core::log::log_text_of(error), "An error occurred: Google API error 500");
    }
}

}  // namespace mail_operations_test
