// The composition cases as a program, for the Node test that reads them back with an
// independent parser (mailparser): one JSON line, a list of {name, expect, raw}, where
// `raw` is the composed message in padded base64url (as Gmail's "raw" carries it) and
// `expect` what a reader must find: headers, the HTML text, attachments.
#include <iostream>
#include <string>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_mail/utils/email.hpp"

namespace {

using vesk_core::Json;
using vesk_server_plugins::handler::InputFile;
namespace mail = vesk_server_plugins::google_mail::utils;

// Builds the expectation and the composed message from the same `fields`, so a case can't drift
// from what it sends. Absent optional fields are expected as empty text, and the body is expected
// with a newline on each side.
Json one_case(const std::string& name, const mail::EmailMessageFields& fields) {
    Json files = Json::array();
    for (const auto& file : fields.mail_attachments) {
        // The name is dereferenced unchecked, so each attachment of a case needs one. The content
        // travels as base64 because raw bytes need not be valid UTF-8, which a JSON string must
        // be.
        files.push_back(Json{{"filename", *file.filename()},
                             {"contentType", mail::guess_file_type(*file.filename())},
                             {"content", vesk_core::crypto::base64_encode(file.content())}});
    }
    const Json expect{{"to", fields.mail_to},
                      {"from", fields.mail_from},
                      {"cc", fields.mail_cc},
                      {"subject", fields.mail_subject.value_or("")},
                      {"html", "\n" + fields.mail_body.value_or("") + "\n"},
                      {"inReplyTo", fields.in_reply_to.value_or("")},
                      {"references", fields.references.value_or("")},
                      {"attachments", files}};
    return Json{{"name", name},
                {"expect", expect},
                {"raw", vesk_core::crypto::base64url_encode_padded(mail::set_email_message(fields))}};
}

// The size is read before `content` is moved from; afterwards it could no longer be relied on.
InputFile file(std::string content, std::string name) {
    const auto size = content.size();
    return InputFile(std::move(content), std::move(name), size, {});
}

}  // namespace

int main() {
    Json cases = Json::array();
    mail::EmailMessageFields plain;
    plain.mail_to = "ada@example.com";
    plain.mail_from = "me@example.com";
    plain.mail_subject = "Plain";
    plain.mail_body = "<p>Hello</p>";
    cases.push_back(one_case("ascii single", plain));

    mail::EmailMessageFields accents = plain;
    accents.mail_subject = "Grüße aus Köln, 東京 and a subject long enough to be folded over more than one line";
    accents.mail_body = "<p>Grüße – ünïcödé</p>";
    accents.mail_cc = "bob@example.com, carol@example.org";
    cases.push_back(one_case("utf-8 single", accents));

    mail::EmailMessageFields long_lines = plain;
    // Quoted-printable writes '=' as "=3D", so the 90 become 270 characters. Both lines pass its
    // limit of 76 characters, so a reader has to rejoin soft line breaks.
    long_lines.mail_body = std::string(200, 'x') + "\n" + std::string(90, '=');
    cases.push_back(one_case("quoted-printable single", long_lines));

    mail::EmailMessageFields wide = plain;
    std::string body;
    // Each é is two bytes in UTF-8: 240 bytes take 720 characters in quoted-printable but 320 in
    // base64.
    for (int i = 0; i < 120; ++i) body += "é";
    wide.mail_body = body;
    cases.push_back(one_case("base64 single", wide));

    mail::EmailMessageFields files = accents;
    files.in_reply_to = "<m1@example.com>";
    files.references = "<m0@example.com> <m1@example.com>";
    std::string binary;
    // 7 and 256 share no factor, so the 3000 bytes run through all 256 values more than eleven
    // times, NUL, CR and LF included.
    for (int i = 0; i < 3000; ++i) binary += static_cast<char>(i * 7 % 256);
    // The names cover plain ASCII, accents with spaces, quotes with a backslash (which a quoted
    // header parameter must escape), and a long accented name.
    files.mail_attachments = {file(binary, "report.pdf"), file("a,b\n1,2\n", "Données été 2024.csv"),
                              file("x", R"(say "hi" \ bye.txt)"),
                              file("long", std::string("très-long-nom-de-fichier-avec-des-accents-") +
                                               "éèêëàâäîïôöùûüç-et-encore-plus-long.bin")};
    cases.push_back(one_case("multipart with attachments", files));

    mail::EmailMessageFields ascii_files = plain;
    ascii_files.mail_body = std::string(120, 'a');
    ascii_files.mail_attachments = {file("{}", "data.json")};
    cases.push_back(one_case("multipart ascii body", ascii_files));

    // Printed only once all cases are composed; the dump without indentation escapes newlines
    // inside strings, which keeps the output on one line.
    std::cout << cases.dump() << std::endl;
    return 0;
}
