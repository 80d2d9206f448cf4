// The Gmail request and response records: field order, defaults, what refuses null,
// the exact help texts (blank runs, the colour palette) and the required members of the
// response schemas.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/google_mail/requests/attachments.hpp"
#include "vesk_server_plugins/google_mail/requests/auto_reply.hpp"
#include "vesk_server_plugins/google_mail/requests/emails.hpp"
#include "vesk_server_plugins/google_mail/requests/labels.hpp"
#include "vesk_server_plugins/google_mail/requests/threads.hpp"
#include "vesk_server_plugins/google_mail/responses/attachments.hpp"
#include "vesk_server_plugins/google_mail/responses/drafts.hpp"
#include "vesk_server_plugins/google_mail/responses/labels.hpp"

namespace mail_records_test {

using vesk_core::Json;
namespace model = vesk_server_plugins::handler::model;
namespace rq = vesk_server_plugins::google_mail::requests;
namespace rs = vesk_server_plugins::google_mail::responses;

const std::string k12(12, ' ');
const std::string k13(13, ' ');
const std::string k17(17, ' ');

template <class T>
bool accepts(const Json& body) {
    try {
        (void)model::parse<T>(body);
        return true;
    } catch (const vesk_core::RequestValidationError&) {
        return false;
    }
}

template <class T>
std::vector<std::string> property_order() {
    std::vector<std::string> names;
    for (const auto& [name, value] : model::json_schema<T>().at("properties").items()) names.push_back(name);
    return names;
}

template <class T>
std::string description_of(const std::string& property) {
    return model::json_schema<T>().at("properties").at(property).at("description").template get<std::string>();
}

template <class T>
std::set<std::string> required_of() {
    const Json schema = model::json_schema<T>();
    std::set<std::string> out;
    for (const auto& name : schema.value("required", Json::array())) out.insert(name.get<std::string>());
    return out;
}

TEST(MailRequestRecords, FieldOrderAndNothingRequired) {
    const std::vector<std::string> composing{"response_fields", "mail_to",      "mail_cc",  "mail_bcc",
                                             "mail_from",       "mail_subject", "mail_body", "mail_attachments"};
    auto send = composing;
    send.insert(send.end(), {"in_reply_to", "references", "thread_id"});
    EXPECT_EQ(property_order<rq::CreateEmailsRequest>(), send);
    EXPECT_EQ(property_order<rq::CreateDraftRequest>(), composing);
    auto modify = composing;
    modify.push_back("draft_id");
    EXPECT_EQ(property_order<rq::ModifyDraftRequest>(), modify);
    EXPECT_EQ(property_order<rq::ModifyLabelsRequest>(),
              (std::vector<std::string>{"response_fields", "label_id", "name", "label_list_visibility",
                                        "message_list_visibility", "type", "bgcolor", "textcolor"}));
    EXPECT_TRUE(required_of<rq::CreateEmailsRequest>().empty());
    EXPECT_TRUE(required_of<rq::ModifyDraftRequest>().empty());
    EXPECT_TRUE(required_of<rq::SetAutoReplySettingsRequest>().empty());
    EXPECT_EQ(model::json_schema<rq::CreateEmailsRequest>().at("properties").at("mail_attachments").dump().find("binary") !=
                  std::string::npos,
              true);
}

TEST(MailRequestRecords, DefaultsOfAnEmptyBody) {
    const auto list = model::parse<rq::ListEmailsRequest>(Json::object());
    EXPECT_EQ(list.include_spam_trash, false);
    EXPECT_FALSE(list.label_ids || list.max_results || list.page_token || list.query);
    const auto get = model::parse<rq::GetEmailDetailsRequest>(Json::object());
    EXPECT_FALSE(get.email_id);
    EXPECT_EQ(get.format, "full");
    EXPECT_EQ(get.decode, false);
    EXPECT_EQ(model::parse<rq::ListDraftRequest>(Json::object()).query, "");
    const auto label = model::parse<rq::ModifyLabelsRequest>(Json::object());
    EXPECT_EQ(label.label_list_visibility, "labelShow");
    EXPECT_EQ(label.message_list_visibility, "show");
    EXPECT_EQ(label.type, "user");
    const auto reply = model::parse<rq::SetAutoReplySettingsRequest>(Json::object());
    EXPECT_EQ(reply.enable_auto_reply, false);
    EXPECT_EQ(reply.restrict_to_domain, false);
    EXPECT_FALSE(reply.start_time);
    // An explicit null leaves no value rather than the default.
    const auto nulls = model::parse<rq::GetThreadDetailsRequest>(Json{{"format", nullptr}, {"decode", nullptr}});
    EXPECT_FALSE(nulls.format);
    EXPECT_FALSE(nulls.decode);
}

TEST(MailRequestRecords, IdentifiersRefuseNullButMayBeLeftOut) {
    struct Case {
        const char* name;
        bool accepted;
        bool outcome;
    };
    const std::vector<Case> cases{
        {"email_id null", false, accepts<rq::GetEmailDetailsRequest>(Json{{"email_id", nullptr}})},
        {"email_id null (delete)", false, accepts<rq::DeleteEmailRequest>(Json{{"email_id", nullptr}})},
        {"draft_id null", false, accepts<rq::SendDraftRequest>(Json{{"draft_id", nullptr}})},
        {"thread_id null", false, accepts<rq::ModifyThreadLabelsRequest>(Json{{"thread_id", nullptr}})},
        {"label name null on create", false, accepts<rq::CreateLabelsRequest>(Json{{"name", nullptr}})},
        {"label name null on modify", true, accepts<rq::ModifyLabelsRequest>(Json{{"name", nullptr}})},
        {"attachment id null", false, accepts<rq::GetAttachmentsRequest>(Json{{"attachment_id", nullptr}})},
        {"label filter as a list", false, accepts<rq::ListEmailsRequest>(Json{{"label_ids", Json::array({"INBOX"})}})},
        {"label filter as text", true, accepts<rq::ListThreadsRequest>(Json{{"label_ids", "INBOX"}})},
        {"draft query as a list", false, accepts<rq::ListDraftRequest>(Json{{"query", Json::array({"a"})}})},
        {"any format text", true, accepts<rq::GetDraftRequest>(Json{{"format", "weird"}})},
        {"negative max_results", true, accepts<rq::ListEmailsRequest>(Json{{"max_results", -3}})},
        {"undeclared member", true, accepts<rq::TrashEmailRequest>(Json{{"other", 1}})},
        {"a text as add_labels", false, accepts<rq::ModifyThreadLabelsRequest>(Json{{"add_labels", "INBOX"}})},
        {"bad date is still text", true, accepts<rq::SetAutoReplySettingsRequest>(Json{{"start_time", "2023-13-40"}})},
        {"files never come from JSON", false, accepts<rq::CreateEmailsRequest>(Json{{"mail_attachments", Json::array({"x"})}})},
    };
    for (const auto& c : cases) EXPECT_EQ(c.outcome, c.accepted) << c.name;
}

TEST(MailRequestRecords, HelpTextsKeepTheirBlankRuns) {
    EXPECT_EQ(description_of<rq::CreateEmailsRequest>("mail_to"),
              "A list of recipient email addresses (TO field).\n" + k12 +
                  "Each item must be a string containing a valid email address.");
    EXPECT_EQ(description_of<rq::CreateEmailsRequest>("references"),
              "References header for email threading. Contains space-separated Message-IDs" + k13 +
                  "of all emails in the conversation thread (chronological order)." + k13 +
                  "For simple reply: same as in_reply_to. For long threads: '<msg1> <msg2> <msg3>'." + k13 +
                  "Optional for Gmail (uses threadId primarily), but recommended for compatibility with other email "
                  "clients.");
    EXPECT_EQ(description_of<rq::GetEmailDetailsRequest>("decode"),
              "Decode the email body." + k13 + "If set to True, the email body will be decoded from base64url encoding," +
                  k17 + "you will get the email body as a string.");
    EXPECT_EQ(description_of<rq::GetThreadDetailsRequest>("decode"),
              "Decode the thread body." + k13 +
                  "If set to True, the thread body will be decoded from base64url encoding," + k17 +
                  "you will get the thread body as a string.");
    EXPECT_EQ(description_of<rq::CreateLabelsRequest>("type"),
              "The owner type for the label." + k13 +
                  "User labels are created by the user and can be modified and deleted by" + k13 +
                  "the user and can be applied to any message or thread." + k13 + "Can be 'user' or 'system'.");
    EXPECT_EQ(description_of<rq::SetAutoReplySettingsRequest>("response_body_html"),
              "Response body in HTML format." + k13 + "Gmail will sanitize the HTML before storing it." + k13 +
                  "If both `response_body_plain_text` and `response_body_html` are specified," + k13 +
                  "`response_body_html` will be used.");
    EXPECT_EQ(description_of<rq::SetAutoReplySettingsRequest>("end_time"),
              "String format (yyyy-mm-dd) timestamp in milliseconds.\n" + k13 +
                  "An optional end time for sending auto-replies (epoch ms)." + k13 +
                  "When this is specified, Gmail will automatically reply only to" + k13 +
                  "messages that it receives before the end time." + k13 +
                  "If both `startTime` and `endTime` are specified, `startTime` must precede `endTime`.");
    EXPECT_EQ(model::json_schema<rq::DeleteLabelRequest>().at("description"), "Delete Labels request model.");
}

TEST(MailRequestRecords, TheColourPaletteHolds102DistinctColours) {
    const std::string palette = rq::ColorField::COLOR_DESCRIPTION;
    std::vector<std::string> colours;
    for (std::size_t at = palette.find('#'); at != std::string::npos; at = palette.find('#', at + 1)) {
        const std::string colour = palette.substr(at, 7);
        if (colour.size() == 7 && colour.find_first_not_of("0123456789abcdef", 1) == std::string::npos) {
            colours.push_back(colour);
        }
    }
    EXPECT_EQ(colours.size(), 102u);
    EXPECT_EQ(std::set<std::string>(colours.begin(), colours.end()).size(), 102u);
    EXPECT_NE(palette.find("#83334c #464646"), std::string::npos);
    EXPECT_EQ(palette.substr(palette.size() - 9), ", #16a765");
    EXPECT_EQ(description_of<rq::CreateLabelsRequest>("bgcolor"), "Background color of the label. " + palette);
    EXPECT_EQ(description_of<rq::ModifyLabelsRequest>("textcolor"), "Text color of the label. " + palette);
}

TEST(MailResponseRecords, RequiredMembersOfTheCatalogueSchemas) {
    EXPECT_EQ(required_of<rs::ListEmailsResponse>(), (std::set<std::string>{"result_size_estimate"}));
    EXPECT_EQ(required_of<rs::Payload>(), (std::set<std::string>{"mime_type", "body"}));
    EXPECT_EQ(required_of<rs::Part>(), (std::set<std::string>{"part_id", "mime_type", "body"}));
    EXPECT_EQ(required_of<rs::Body>(), (std::set<std::string>{"size"}));
    EXPECT_EQ(required_of<rs::Emails>(),
              (std::set<std::string>{"id", "thread_id", "payload", "size_estimate", "history_id", "internal_date"}));
    EXPECT_EQ(required_of<rs::SendDraftResponse>(), (std::set<std::string>{"id", "thread_id"}));
    EXPECT_EQ(required_of<rs::ListDraftResponse>(), std::set<std::string>{});
    EXPECT_EQ(required_of<rs::LabelStatsResponse>(), (std::set<std::string>{"id", "name", "type"}));
    EXPECT_EQ(required_of<rs::Attachments>(), (std::set<std::string>{"size", "data"}));
    EXPECT_EQ(model::json_schema<rs::LabelStatsResponse>().at("description"), "Google Mail Labels Response.");

    // Built from a JSON object: list defaults of their own, camel case not taken, null refused.
    auto a = model::parse<rs::SimpleEmailResponse>(Json{{"id", "m"}, {"thread_id", "t"}});
    const auto b = model::parse<rs::SimpleEmailResponse>(Json{{"id", "m"}, {"thread_id", "t"}});
    a.label_ids.push_back("INBOX");
    EXPECT_TRUE(b.label_ids.empty());
    EXPECT_FALSE(accepts<rs::SimpleEmailResponse>(Json{{"id", "m"}, {"threadId", "t"}}));
    EXPECT_FALSE(accepts<rs::Emails>(Json{{"id", "m"}, {"thread_id", "t"}, {"snippet", nullptr}}));
    const auto stats = model::parse<rs::LabelStatsResponse>(Json{{"id", "L"}, {"name", "n"}, {"type", "user"}});
    EXPECT_EQ(stats.messages_read, 0);
    EXPECT_EQ(stats.bg_color, "");
    EXPECT_FALSE(accepts<rs::DraftResponse>(Json{{"id", "d"}}));
}

}  // namespace mail_records_test
