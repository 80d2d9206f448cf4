// Composition of outgoing mail (forms, transfer encodings, header order and encoding,
// attachment names and types, refused line breaks), the address header text, and the
// decoding of Gmail's base64url bodies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/google_mail/helper/common.hpp"
#include "vesk_server_plugins/google_mail/utils/email.hpp"

namespace mail_composition_test {

using vesk_core::Json;
using vesk_server_plugins::handler::InputFile;
namespace mail = vesk_server_plugins::google_mail;

InputFile file(std::string content, std::optional<std::string> name) {
    const auto size = content.size();
    return InputFile(std::move(content), std::move(name), size, {});
}

// The header block of a serialised message or part: its lines up to the blank line.
std::vector<std::string> header_names(const std::string& block) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < block.size() && block[at] != '\n') {
        const auto end = block.find('\n', at);
        const std::string line = block.substr(at, end - at);
        if (line[0] != ' ' && line[0] != '\t') names.push_back(line.substr(0, line.find(':')));
        at = end + 1;
    }
    return names;
}

std::string section_after(const std::string& text, const std::string& marker) {
    const auto at = text.find(marker);
    return at == std::string::npos ? std::string() : text.substr(at + marker.size());
}

TEST(MailComposition, SingleFormHeaderOrderAndTransferEncodings) {
    struct Case {
        const char* name;
        std::string body;
        const char* encoding;
    };
    const std::vector<Case> cases{
        {"short ASCII", "<p>Hello</p>", "7bit"},
        {"non-ASCII within 78 octets", "Grüße", "8bit"},
        {"a 100-character ASCII line", std::string(100, 'a'), "quoted-printable"},
        {"a long non-ASCII line that quoted-printable bloats", [] {
             std::string text;
             for (int i = 0; i < 80; ++i) text += "é";
             return text;
         }(), "base64"},
    };
    for (const auto& c : cases) {
        mail::utils::EmailMessageFields fields;
        fields.mail_to = "ada@example.com";
        fields.mail_from = "me@example.com";
        fields.mail_body = c.body;
        const std::string out = mail::utils::set_email_message(fields);
        EXPECT_EQ(out.find('\r'), std::string::npos) << c.name;
        EXPECT_EQ(header_names(out), (std::vector<std::string>{"Content-Type", "Content-Transfer-Encoding", "MIME-Version",
                                                               "To", "From", "Subject", "Cc", "Bcc"}))
            << c.name;
        EXPECT_NE(out.find("Content-Type: text/html; charset=utf-8\n"), std::string::npos) << c.name;
        EXPECT_NE(out.find(std::string("Content-Transfer-Encoding: ") + c.encoding + "\n"), std::string::npos) << c.name;
    }
}

TEST(MailComposition, AnAbsentBodyIsTheTemplateWithEmptyContentAndEmptyHeadersStay) {
    const std::string out = mail::utils::set_email_message({});
    EXPECT_EQ(section_after(out, "\n\n"), "\n\n");
    EXPECT_NE(out.find("\nSubject: \n"), std::string::npos);
    EXPECT_NE(out.find("\nTo: \n"), std::string::npos);
    EXPECT_EQ(out.find("In-Reply-To"), std::string::npos);

    mail::utils::EmailMessageFields fields;
    fields.in_reply_to = "";
    fields.references = "<a@x> <b@x>";
    const std::string reply = mail::utils::set_email_message(fields);
    EXPECT_EQ(reply.find("In-Reply-To"), std::string::npos);
    EXPECT_NE(reply.find("\nReferences: <a@x> <b@x>\n"), std::string::npos);
}

TEST(MailComposition, MultipartFormPartsAndTheirHeaders) {
    mail::utils::EmailMessageFields fields;
    fields.mail_to = "ada@example.com";
    fields.mail_subject = "Report";
    fields.mail_body = std::string(100, 'a');
    const std::string pdf("%PDF-1.4\x00\xFF", 10);
    fields.mail_attachments = {file(pdf, "REPORT.PDF"), file("a,b\n", "data.csv.gz"),
                               file("x", "noext"), file("y", "noext")};
    const std::string out = mail::utils::set_email_message(fields);
    EXPECT_EQ(header_names(out), (std::vector<std::string>{"Content-Type", "MIME-Version", "To", "From", "Subject", "Cc",
                                                           "Bcc"}));
    EXPECT_NE(out.find("Content-Type: multipart/mixed; boundary="), std::string::npos);
    // The ASCII body of a multipart message stays 7bit whatever its line length.
    const std::string body_part = section_after(out, "\n\n--");
    EXPECT_EQ(header_names(body_part.substr(body_part.find('\n') + 1)),
              (std::vector<std::string>{"Content-Type", "MIME-Version", "Content-Transfer-Encoding"}));
    EXPECT_NE(out.find("Content-Type: text/html; charset=us-ascii\nMIME-Version: 1.0\nContent-Transfer-Encoding: 7bit\n"),
              std::string::npos);
    EXPECT_NE(out.find("Content-Type: application/pdf\nMIME-Version: 1.0\nContent-Transfer-Encoding: base64\n"
                       "Content-Disposition: attachment; filename=\"REPORT.PDF\"\n"),
              std::string::npos);
    EXPECT_NE(out.find("Content-Type: text/csv\n"), std::string::npos);
    // Two files of one name give two parts, in list order.
    const auto first = out.find("filename=\"noext\"");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(out.find("filename=\"noext\"", first + 1), std::string::npos);
    EXPECT_NE(out.find("Content-Type: application/octet-stream\n"), std::string::npos);
    EXPECT_NE(out.find(vesk_core::crypto::base64_encode(pdf)), std::string::npos);

    fields.mail_body = "Grüße";
    fields.mail_attachments = {file("x", "a.txt")};
    EXPECT_NE(mail::utils::set_email_message(fields).find(
                  "Content-Type: text/html; charset=utf-8\nMIME-Version: 1.0\nContent-Transfer-Encoding: base64\n"),
              std::string::npos);
    fields.mail_attachments.clear();  // an empty list is the single form
    EXPECT_EQ(mail::utils::set_email_message(fields).find("multipart"), std::string::npos);
}

TEST(MailComposition, AttachmentNamesAreQuotedOrRfc2231Encoded) {
    struct Case {
        std::string name;
        std::string disposition;
    };
    const std::vector<Case> cases{
        {R"(say "hi" \ bye.txt)", R"(Content-Disposition: attachment; filename="say \"hi\" \\ bye.txt")"},
        {"résumé.pdf", "Content-Disposition: attachment; filename*=utf-8''r%C3%A9sum%C3%A9.pdf"},
        {std::string(30, '\xC3') + "x",  // continuation sections for a long encoded name
         "Content-Disposition: attachment;\n filename*0*=utf-8''"},
    };
    for (const auto& c : cases) {
        mail::utils::EmailMessageFields fields;
        fields.mail_attachments = {file("x", c.name)};
        const std::string out = mail::utils::set_email_message(fields);
        EXPECT_NE(out.find(c.disposition), std::string::npos) << c.name << "\n" << out;
    }
}

TEST(MailComposition, HeaderTextOutsideAsciiIsUtf8EncodedWordsAndLongLinesFold) {
    mail::utils::EmailMessageFields fields;
    fields.mail_subject = "Grüße aus Köln";
    fields.mail_to = "a1@example.com, a2@example.com, a3@example.com, a4@example.com, a5@example.com";
    const std::string out = mail::utils::set_email_message(fields);
    EXPECT_NE(out.find("Subject: =?UTF-8?"), std::string::npos);
    EXPECT_EQ(out.find("Grüße"), std::string::npos);
    std::size_t at = 0;
    while (at < out.size()) {
        const auto end = out.find('\n', at);
        EXPECT_LE(end - at, 78u) << out.substr(at, end - at);
        if (end == std::string::npos || end == at) break;  // the header block ends
        at = end + 1;
    }
}

TEST(MailComposition, LineBreaksInHeaderValuesAndNamelessFilesAreRefused) {
    const auto refused = [](mail::utils::EmailMessageFields fields) {
        EXPECT_THROW((void)mail::utils::set_email_message(fields), vesk_core::ValueError);
    };
    mail::utils::EmailMessageFields subject;
    subject.mail_subject = "one\nBcc: victim@example.com";
    refused(subject);
    mail::utils::EmailMessageFields reply;
    reply.in_reply_to = "<a@x>\r";
    refused(reply);
    mail::utils::EmailMessageFields attachment;
    attachment.mail_attachments = {file("x", "a\r\nContent-Type: text/html.txt")};
    refused(attachment);
    attachment.mail_attachments = {file("x", std::nullopt)};
    refused(attachment);
    subject.mail_attachments = {file("x", "a.txt")};  // the multipart form refuses too
    refused(subject);
}

TEST(MailComposition, AddressHeaderTextAndFileTypes) {
    using mail::utils::convert_email_to_str;
    EXPECT_EQ(convert_email_to_str(std::vector<std::string>{"a@example.com", "b.c+d@ex-ample.co.uk"}),
              "a@example.com, b.c+d@ex-ample.co.uk");
    EXPECT_EQ(convert_email_to_str(std::vector<std::string>{"a@example.com", " b@example.com"}), "");
    EXPECT_EQ(convert_email_to_str(std::vector<std::string>{"Ada <a@example.com>"}), "");
    EXPECT_EQ(convert_email_to_str(std::vector<std::string>{}), "");
    EXPECT_EQ(convert_email_to_str(std::nullopt), "");
    EXPECT_EQ(mail::utils::first_invalid_address({"a@example.com", "nope", "x@y"}), "nope");
    EXPECT_EQ(mail::utils::guess_file_type("x.PDF"), "application/pdf");
    EXPECT_EQ(mail::utils::guess_file_type("table.csv.gz"), "text/csv");
    EXPECT_EQ(mail::utils::guess_file_type("README"), "application/octet-stream");
    EXPECT_EQ(mail::utils::guess_file_type("x.unknownext"), "application/octet-stream");
}

TEST(MailBodyDecoding, DecodesRawAndBodyDataEverywhereAndLeavesTheRest) {
    const auto enc = [](const std::string& text) { return vesk_core::crypto::base64url_encode_padded(text); };
    const Json input{
        {"id", "m1"},
        {"labelIds", Json::array({"INBOX", "SENT"})},
        {"data", enc("top-level data is an attachment")},
        {"nested", Json::array({Json::array({Json{{"raw", enc("inner")}}}), 3})},
        {"payload",
         {{"body", {{"size", 5}, {"data", enc("héllo")}}},
          {"parts",
           Json::array({Json{{"body", {{"data", enc(std::string("\x89PNG\xFF\xFE", 6))}}}},
                        Json{{"body", {{"data", "aGk"}}}},  // no padding: stays
                        Json{{"body", "not a mapping"}},
                        Json{{"parts", Json::array({Json{{"body", {{"data", enc("deep")}}}}})}}})}}},
    };
    const Json out = mail::helper::decode_email_body(input);
    EXPECT_EQ(out["payload"]["body"]["data"], "héllo");
    EXPECT_EQ(out["payload"]["parts"][0]["body"]["data"], input["payload"]["parts"][0]["body"]["data"]);
    EXPECT_EQ(out["payload"]["parts"][1]["body"]["data"], "aGk");
    EXPECT_EQ(out["payload"]["parts"][2]["body"], "not a mapping");
    EXPECT_EQ(out["payload"]["parts"][3]["parts"][0]["body"]["data"], "deep");
    EXPECT_EQ(out["data"], input["data"]);
    EXPECT_EQ(out["labelIds"], input["labelIds"]);
    EXPECT_EQ(out["nested"], input["nested"]);  // lists inside lists are not walked
    EXPECT_EQ(input["payload"]["body"]["data"], enc("héllo"));  // the input is untouched

    // "raw", with the lenient alphabet and skipped line breaks; non-ASCII stays encoded.
    const Json raw = mail::helper::decode_email_body(Json{{"raw", "Pj4+\nPj4-"}});
    EXPECT_EQ(raw["raw"], ">>>>>>");
    EXPECT_EQ(mail::helper::decode_email_body(Json{{"raw", ""}})["raw"], "");
    EXPECT_EQ(mail::helper::decode_email_body(Json{{"raw", "aGk=é"}})["raw"], "aGk=é");
    const Json thread{{"messages", Json::array({Json{{"raw", enc("one")}}, Json{{"raw", enc("two")}}})}};
    EXPECT_EQ(mail::helper::decode_email_body(thread)["messages"][1]["raw"], "two");
}

TEST(MailBodyDecoding, TheLenientDecoderNeedsWholeGroupsAndStopsAtPadding) {
    using vesk_core::crypto::base64url_decode_lenient;
    EXPECT_EQ(base64url_decode_lenient("aGk="), "hi");
    EXPECT_EQ(base64url_decode_lenient("aG k=\n"), "hi");
    EXPECT_EQ(base64url_decode_lenient("aGk=trailing"), "hi");
    EXPECT_EQ(base64url_decode_lenient("aGk"), std::nullopt);
    EXPECT_EQ(base64url_decode_lenient("a==="), std::nullopt);
    EXPECT_EQ(base64url_decode_lenient("+/+/"), base64url_decode_lenient("-_-_"));
    EXPECT_EQ(vesk_core::crypto::base64url_encode_padded("a"), "YQ==");
}

}  // namespace mail_composition_test
