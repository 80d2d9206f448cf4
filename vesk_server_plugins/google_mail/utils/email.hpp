#pragma once
// Composition of one outgoing mail as MIME (RFC 2045-2047, 2183, 2231, 5322) and the
// text of an address header.
//
// Without attachments the message is one text/html part (charset utf-8; 7bit, 8bit,
// quoted-printable or base64 after its bytes and line lengths); with attachments a
// multipart/mixed whose first part is the body (us-ascii 7bit, or utf-8 base64) and
// whose further parts are the files, base64, typed from their names by the system's
// mime.types. Headers stand in a fixed order (see email.cpp), lines end with a single
// line feed, non-ASCII header text is written as UTF-8 encoded words, and a file name
// is a quoted string ("\"" and "\\" escaped) or, when it holds non-ASCII, an RFC 2231
// UTF-8 `filename*`. A header value holding a CR or LF, and a file without a name, are
// refused with ValueError: no value may start a header line of its own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_server_plugins/handler/input.hpp"

namespace vesk_server_plugins::google_mail::utils {

struct EmailMessageFields {
    std::string mail_to;
    std::string mail_cc;
    std::string mail_bcc;
    std::string mail_from;
    std::optional<std::string> mail_subject;
    std::optional<std::string> mail_body;
    std::vector<handler::InputFile> mail_attachments;
    std::optional<std::string> in_reply_to;
    std::optional<std::string> references;
};

// The composed message's full byte form.
std::string set_email_message(const EmailMessageFields& fields);

// The addresses joined by ", " (each trimmed) when is_valid_emails accepts the list;
// otherwise the empty text.
std::string convert_email_to_str(const std::optional<std::vector<std::string>>& mail_to);

// The first address of the list that is_valid_email_format refuses, or none.
std::optional<std::string> first_invalid_address(const std::vector<std::string>& addresses);

// The type the system's mime.types gives the file name's last extension (as written,
// then lower-cased; a gzip, bzip2, xz, Brotli or compress suffix passed over), or
// "application/octet-stream".
std::string guess_file_type(std::string_view filename);

}  // namespace vesk_server_plugins::google_mail::utils
