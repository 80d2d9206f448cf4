// The multipart form parser on a content type (the input's first line) and a body (the
// rest). A form it reads is written again as a client would send it, with the same
// boundary, and must read as the same form: every name, file name, content type and byte
// of content kept, nothing read from outside its part.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/fuzz_targets.hpp"
#include "vesk_core/http/multipart_form_parser.hpp"

namespace vesk_fuzz {
namespace {

using vesk_core::http::MultipartForm;

// A quoted parameter value, its quotes and backslashes escaped.
std::string quoted_parameter(std::string_view value) {
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// A file name as a client sends it: quoted, or percent-encoded (RFC 5987) when it holds a
// line break, which only that form can carry.
std::string filename_parameter(std::string_view filename) {
    if (filename.find_first_of("\r\n") == std::string_view::npos) return "; filename=" + quoted_parameter(filename);
    static constexpr char kPercentDigits[] = "0123456789ABCDEF";
    std::string out = "; filename*=UTF-8''";
    for (const char c : filename) {
        const auto u = static_cast<unsigned char>(c);
        out.push_back('%');
        out.push_back(kPercentDigits[u >> 4]);
        out.push_back(kPercentDigits[u & 15]);
    }
    return out;
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string written_form(const MultipartForm& form, std::string_view boundary) {
    const std::string delimiter = "--" + std::string(boundary);
    std::string body;
    for (const auto& field : form.fields) {
        body += delimiter + "\r\nContent-Disposition: form-data; name=" + quoted_parameter(field.name) + "\r\n\r\n" +
                field.value + "\r\n";
    }
    for (const auto& file : form.files) {
        body += delimiter + "\r\nContent-Disposition: form-data; name=" + quoted_parameter(file.name) +
                filename_parameter(file.filename) + "\r\n";
        if (!file.content_type.empty()) body += "Content-Type: " + file.content_type + "\r\n";
        body += "\r\n" + file.content + "\r\n";
    }
    return body + delimiter + "--\r\n";
}

std::string described_form(const MultipartForm& form) {
    std::string out;
    for (const auto& field : form.fields) out += "  field " + shown(field.name) + " = " + shown(field.value) + "\n";
    for (const auto& file : form.files) {
        out += "  file " + shown(file.name) + " " + shown(file.filename) + " " + shown(file.content_type) + " = " +
               shown(file.content) + "\n";
    }
    return out;
}

bool same_form(const MultipartForm& a, const MultipartForm& b) {
    if (a.fields.size() != b.fields.size() || a.files.size() != b.files.size()) return false;
    for (std::size_t i = 0; i < a.fields.size(); ++i) {
        if (a.fields[i].name != b.fields[i].name || a.fields[i].value != b.fields[i].value) return false;
    }
    for (std::size_t i = 0; i < a.files.size(); ++i) {
        const auto& x = a.files[i];
        const auto& y = b.files[i];
        if (x.name != y.name || x.filename != y.filename || x.content_type != y.content_type || x.content != y.content) {
            return false;
        }
    }
    return true;
}

}  // namespace

int multipart_form(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto line_end = input.find('\n');
    const std::string_view content_type = input.substr(0, line_end);
    const std::string_view body = line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);
    // A content type that is no form still gives the parser a boundary: the line itself.
    const std::string boundary = vesk_core::http::multipart_boundary(content_type).value_or(std::string(content_type));
    const auto form = vesk_core::http::parse_multipart_form(body, boundary).form;
    if (!form) return 0;
    // Only an RFC 5987 file name may carry a line break; a name or content type that held
    // one would have taken it from the next header line.
    for (const auto& field : form->fields) check(!has_line_break(field.name), "a field name holds a CR or LF");
    for (const auto& file : form->files) {
        check(!has_line_break(file.name) && !has_line_break(file.content_type),
              "a file's name or content type holds a CR or LF");
    }
    const std::string written = written_form(*form, boundary);
    const auto again = vesk_core::http::parse_multipart_form(written, boundary).form;
    if (!again) fail("a form read, written again, does not read", "form:\n" + described_form(*form) + "written: " + shown(written));
    if (!same_form(*form, *again)) {
        fail("a form read, written again, reads otherwise",
             "form:\n" + described_form(*form) + "again:\n" + described_form(*again) + "written: " + shown(written));
    }
    return 0;
}

}  // namespace vesk_fuzz
