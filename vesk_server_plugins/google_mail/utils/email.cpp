#include "vesk_server_plugins/google_mail/utils/email.hpp"

#include <gmime/gmime.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/common/system_mime_types.hpp"
#include "vesk_server_plugins/utils/email.hpp"

namespace vesk_server_plugins::google_mail::utils {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

struct FormatOptionsFree {
    void operator()(GMimeFormatOptions* options) const { g_mime_format_options_free(options); }
};

void ensure_gmime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// LF line ends; GMime's other defaults (header encoding charset, folding) are not used:
// every header's raw text is written here.
GMimeFormatOptions* format_options() {
    static const std::unique_ptr<GMimeFormatOptions, FormatOptionsFree> options = [] {
        ensure_gmime();
        std::unique_ptr<GMimeFormatOptions, FormatOptionsFree> made(g_mime_format_options_new());
        g_mime_format_options_set_newline_format(made.get(), GMIME_NEWLINE_FORMAT_UNIX);
        return made;
    }();
    return options.get();
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void refuse_line_breaks(std::string_view header, std::string_view value) {
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        throw vesk_core::ValueError("Header values may not contain line breaks (" + std::string(header) + ").");
    }
}

// Folds "Name: value" at blanks so lines stay within 78 characters where the value
// allows (RFC 5322 2.2.3); a word longer than a line stays whole. The raw value GMime
// stores starts after the colon and ends with the line feed.
std::string folded_raw_value(std::string_view name, std::string_view value) {
    constexpr std::size_t kLimit = 78;
    std::string raw;
    std::size_t column = name.size() + 1;
    std::size_t start = 0;
    bool first = true;
    while (start <= value.size()) {
        std::size_t end = value.find(' ', start);
        if (end == std::string_view::npos) end = value.size();
        const std::string_view word = value.substr(start, end - start);
        if (!first && column + 1 + word.size() > kLimit) {
            raw += "\n";
            column = 0;
        }
        raw += ' ';
        raw += word;
        column += 1 + word.size();
        first = false;
        if (end == value.size()) break;
        start = end + 1;
    }
    raw += '\n';
    return raw;
}

void append_header(GMimeObject* object, const char* name, std::string_view value) {
    refuse_line_breaks(name, value);
    std::string text(value);
    if (!is_ascii(text)) {
        char* encoded = g_mime_utils_header_encode_text(format_options(), text.c_str(), "utf-8");
        text = encoded;
        g_free(encoded);
    }
    g_mime_object_append_header(object, name, "-", nullptr);
    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    GMimeHeader* header = g_mime_header_list_get_header_at(headers, g_mime_header_list_get_count(headers) - 1);
    const std::string raw = folded_raw_value(name, text);
    g_mime_header_set_raw_value(header, raw.c_str());
}

std::string escaped_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// attachment; filename="..." for ASCII names; RFC 2231 UTF-8 percent-encoding for the
// rest, split into numbered sections so no line runs long.
std::string disposition_value(std::string_view filename) {
    if (is_ascii(filename)) return "attachment; filename=" + escaped_quoted(filename);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char ch : filename) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-' || c == '_' || c == '~';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    constexpr std::size_t kSection = 60;
    if (encoded.size() <= kSection) return "attachment; filename*=utf-8''" + encoded;
    std::string value = "attachment;";
    std::size_t index = 0;
    for (std::size_t at = 0; at < encoded.size(); ++index) {
        std::size_t take = std::min(kSection, encoded.size() - at);
        // Never split a %XX triplet.
        while (take < encoded.size() - at && take > 2 && (encoded[at + take - 1] == '%' || encoded[at + take - 2] == '%')) {
            --take;
        }
        value += " filename*" + std::to_string(index) + "*=" + (index == 0 ? "utf-8''" : "") +
                 encoded.substr(at, take) + ";";
        at += take;
    }
    value.pop_back();
    return value;
}

GRef<GMimeDataWrapper> content_of(std::string_view bytes,
                                  GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT) {
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    return GRef<GMimeDataWrapper>(g_mime_data_wrapper_new_with_stream(stream.get(), encoding));
}

std::string normalised_lines(std::string text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    if (out.empty() || out.back() != '\n') out += '\n';
    return out;
}

bool lines_fit(std::string_view text) {
    std::size_t length = 0;
    for (const char c : text) {
        if (c == '\n') {
            length = 0;
        } else if (++length > 78) {
            return false;
        }
    }
    return true;
}

// Whether base64 is shorter than quoted-printable for the first ten lines.
bool base64_is_shorter(std::string_view text) {
    std::size_t end = 0;
    for (int line = 0; line < 10 && end < text.size(); ++line) {
        const auto next = text.find('\n', end);
        end = next == std::string_view::npos ? text.size() : next + 1;
    }
    const std::string_view head = text.substr(0, end);
    std::size_t qp = 0;
    std::size_t column = 0;
    for (const char ch : head) {
        const auto c = static_cast<unsigned char>(ch);
        const std::size_t width = (c == '\n') ? 1 : ((c >= 33 && c <= 126 && c != '=') || c == ' ') ? 1 : 3;
        if (c == '\n') {
            column = 0;
        } else if (column + width > 75) {
            qp += 2;  // soft break "=\n"
            column = 0;
        }
        qp += width;
        if (c != '\n') column += width;
    }
    const std::size_t b64 = (head.size() + 2) / 3 * 4;
    return b64 + b64 / 76 < qp;
}

GRef<GMimePart> body_part(const std::string& html, bool in_multipart) {
    GRef<GMimePart> part(g_mime_part_new_with_type("text", "html"));
    auto* object = GMIME_OBJECT(part.get());
    GMimeContentEncoding encoding;
    if (in_multipart) {
        const bool ascii = is_ascii(html);
        g_mime_object_set_content_type_parameter(object, "charset", ascii ? "us-ascii" : "utf-8");
        append_header(object, "MIME-Version", "1.0");
        encoding = ascii ? GMIME_CONTENT_ENCODING_7BIT : GMIME_CONTENT_ENCODING_BASE64;
    } else {
        g_mime_object_set_content_type_parameter(object, "charset", "utf-8");
        if (lines_fit(html)) {
            encoding = is_ascii(html) ? GMIME_CONTENT_ENCODING_7BIT : GMIME_CONTENT_ENCODING_8BIT;
        } else {
            encoding = base64_is_shorter(html) ? GMIME_CONTENT_ENCODING_BASE64 : GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
        }
    }
    g_mime_part_set_content_encoding(part.get(), encoding);
    g_mime_part_set_content(part.get(), content_of(html).get());
    return part;
}

GRef<GMimePart> attachment_part(const handler::InputFile& file) {
    if (!file.filename() || file.filename()->empty()) {
        throw vesk_core::ValueError("Every attachment needs a file name.");
    }
    const std::string& filename = *file.filename();
    refuse_line_breaks("Content-Disposition", filename);
    const std::string type = guess_file_type(filename);
    const auto slash = type.find('/');
    GRef<GMimePart> part(g_mime_part_new_with_type(type.substr(0, slash).c_str(), type.substr(slash + 1).c_str()));
    auto* object = GMIME_OBJECT(part.get());
    append_header(object, "MIME-Version", "1.0");
    g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
    append_header(object, "Content-Disposition", disposition_value(filename));
    // Encoded here in one pass: content already in its part's encoding is copied by
    // GMime as it is instead of being filtered through its encoder.
    const std::string encoded = vesk_core::crypto::base64_encode_mime_lines(file.content());
    g_mime_part_set_content(part.get(), content_of(encoded, GMIME_CONTENT_ENCODING_BASE64).get());
    return part;
}

void append_addressing(GMimeObject* object, const EmailMessageFields& fields) {
    append_header(object, "To", fields.mail_to);
    append_header(object, "From", fields.mail_from);
    append_header(object, "Subject", fields.mail_subject.value_or(""));
    append_header(object, "Cc", fields.mail_cc);
    append_header(object, "Bcc", fields.mail_bcc);
    if (fields.in_reply_to && !fields.in_reply_to->empty()) append_header(object, "In-Reply-To", *fields.in_reply_to);
    if (fields.references && !fields.references->empty()) append_header(object, "References", *fields.references);
}

std::string serialised(GMimeObject* object) {
    GRef<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, format_options(), stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string guess_file_type(std::string_view filename) {
    static constexpr std::string_view kCompression[] = {"gz", "bz2", "xz", "br", "Z"};
    std::string_view name = filename.substr(std::min(filename.size(), filename.find_last_of('/') + 1));
    auto extension_of = [](std::string_view text) -> std::optional<std::string_view> {
        const auto dot = text.find_last_of('.');
        if (dot == std::string_view::npos || dot == 0) return std::nullopt;
        return text.substr(dot + 1);
    };
    auto extension = extension_of(name);
    if (extension && std::find(std::begin(kCompression), std::end(kCompression), *extension) != std::end(kCompression)) {
        name = name.substr(0, name.size() - extension->size() - 1);
        extension = extension_of(name);
    }
    if (!extension) return "application/octet-stream";
    if (auto type = common::system_type_for_extension(*extension)) return *type;
    std::string lower(*extension);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return common::system_type_for_extension(lower).value_or("application/octet-stream");
}

std::string convert_email_to_str(const std::optional<std::vector<std::string>>& mail_to) {
    if (!mail_to || !vesk_server_plugins::utils::is_valid_emails(*mail_to)) return {};
    std::string out;
    for (const auto& address : *mail_to) {
        if (!out.empty()) out += ", ";
        out += trimmed(address);
    }
    return out;
}

std::optional<std::string> first_invalid_address(const std::vector<std::string>& addresses) {
    for (const auto& address : addresses) {
        if (!vesk_server_plugins::utils::is_valid_email_format(address)) return address;
    }
    return std::nullopt;
}

std::string set_email_message(const EmailMessageFields& fields) {
    ensure_gmime();
    const std::string html = vesk_server_plugins::utils::fill_html_template(fields.mail_body.value_or(""));
    if (fields.mail_attachments.empty()) {
        auto part = body_part(normalised_lines(html), false);
        auto* object = GMIME_OBJECT(part.get());
        // Content-Type and Content-Transfer-Encoding already stand first.
        append_header(object, "MIME-Version", "1.0");
        append_addressing(object, fields);
        return serialised(object);
    }
    GRef<GMimeMultipart> multipart(g_mime_multipart_new_with_subtype("mixed"));
    auto* object = GMIME_OBJECT(multipart.get());
    append_header(object, "MIME-Version", "1.0");
    append_addressing(object, fields);
    g_mime_multipart_add(multipart.get(), GMIME_OBJECT(body_part(html, true).get()));
    for (const auto& file : fields.mail_attachments) {
        g_mime_multipart_add(multipart.get(), GMIME_OBJECT(attachment_part(file).get()));
    }
    return serialised(object);
}

}  // namespace vesk_server_plugins::google_mail::utils
