/*
 * Cuts a whole multipart body into parts at its boundary and sorts each into a field or a file. A
 * caller takes the boundary from the content type first, then parse_multipart_form walks the body
 * from delimiter to delimiter and hands each head to parse_part_head. The same parameter reader
 * serves the content type and Content-Disposition. The first broken rule ends the walk, and the
 * parts read so far are dropped. Refusal texts are views of constants, so they outlive the body.
 */
#include "vesk_core/http/multipart_form_parser.hpp"

#include <algorithm>

#include "vesk_core/http/ascii.hpp"

namespace vesk_core::http {
namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Reads one parameter value at the start of text (a quoted string with backslash escapes,
// or a bare token up to ';') and drops it from text.
std::string take_parameter_value(std::string_view& text) {
    std::string value;
    if (!text.empty() && text.front() == '"') {
        std::size_t i = 1;
        for (; i < text.size() && text[i] != '"'; ++i) {
            // The backslash is dropped and the character after it taken as it is, so "a\"b" gives
            // a"b and the escaped quote does not end the value.
            if (text[i] == '\\' && i + 1 < text.size()) ++i;
            value.push_back(text[i]);
        }
        // Without a closing quote i stands at the end of text, and the min keeps remove_prefix
        // within it.
        text.remove_prefix(std::min(text.size(), i + 1));
        return value;
    }
    const auto end = text.find(';');
    value = std::string(trim(text.substr(0, end)));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    return value;
}

// Calls fn(name, value) for each "; name=value" parameter after the first item of a
// header value like `form-data; name="a"; filename="b"`.
template <class Fn>
void for_each_parameter(std::string_view header_value, Fn&& fn) {
    // With no ';' find gives npos, which the min turns into the size, so rest is empty and fn is
    // not called.
    auto rest = header_value.substr(std::min(header_value.size(), header_value.find(';')));
    while (!rest.empty()) {
        rest.remove_prefix(1);  // ';'
        rest = trim(rest);
        const auto eq = rest.find('=');
        const auto semicolon = rest.find(';');
        // A parameter with no "=" before the next ';' is skipped; otherwise "; a; name=b" would
        // give a parameter called "a; name".
        if (eq == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < eq)) {
            rest.remove_prefix(semicolon == std::string_view::npos ? rest.size() : semicolon);
            continue;
        }
        const std::string name = ascii_lower(trim(rest.substr(0, eq)));
        rest.remove_prefix(eq + 1);
        rest = trim(rest);
        const std::string value = take_parameter_value(rest);
        fn(name, value);
        // Drops whatever follows a quoted value, so that rest is empty or starts with ';' again,
        // as the loop's first step needs.
        const auto next = rest.find(';');
        rest.remove_prefix(next == std::string_view::npos ? rest.size() : next);
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = ascii_lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// filename*=UTF-8''r%C3%A9sum%C3%A9.pdf (RFC 5987): the percent-decoded part after the
// language tag.
std::string extended_value(std::string_view value) {
    const auto quote = value.find("''");
    if (quote != std::string_view::npos) value.remove_prefix(quote + 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A "%" without two hex digits after it stays as it is; "%C3" becomes the byte 12 * 16 + 3
        // = 195.
        if (value[i] == '%' && i + 2 < value.size() && hex_value(value[i + 1]) >= 0 && hex_value(value[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2])));
            i += 2;
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

struct PartHead {
    std::optional<std::string> name;
    std::optional<std::string> filename;
    std::string content_type;
};

// The head of a part, or the refusal of the form.
struct PartHeadReading {
    std::optional<PartHead> head;
    std::string_view refusal;
};

PartHeadReading parse_part_head(std::string_view head) {
    PartHead part;
    bool is_form_data = false;
    while (!head.empty()) {
        const auto end = head.find("\r\n");
        const auto line = head.substr(0, end);
        head.remove_prefix(end == std::string_view::npos ? head.size() : end + 2);
        // The line was cut at the first CRLF, so a CR or LF still in it stands alone.
        if (line.find_first_of("\r\n") != std::string_view::npos) return {std::nullopt, kBareLineBreakInPartHead};
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return {std::nullopt, kMalformedForm};
        const auto name = trim(line.substr(0, colon));
        const auto value = trim(line.substr(colon + 1));
        if (iequals(name, "Content-Disposition")) {
            is_form_data = iequals(trim(value.substr(0, value.find(';'))), "form-data");
            std::optional<std::string> extended_filename;
            for_each_parameter(value, [&](const std::string& key, const std::string& text) {
                if (key == "name") part.name = text;
                else if (key == "filename") part.filename = text;
                else if (key == "filename*") extended_filename = extended_value(text);
            });
            // Decided after the last parameter, so a plain filename wins wherever it stands in the
            // header.
            if (!part.filename && extended_filename) part.filename = std::move(extended_filename);
        } else if (iequals(name, "Content-Type")) {
            part.content_type = std::string(value);
        }
    }
    // An empty head is refused here too, since it has no Content-Disposition. The caller
    // dereferences name on the strength of this check.
    if (!is_form_data || !part.name) return {std::nullopt, kMalformedForm};
    return {std::move(part), {}};
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
    const auto type = trim(content_type.substr(0, content_type.find(';')));
    if (!iequals(type, "multipart/form-data")) return std::nullopt;
    std::string boundary;
    for_each_parameter(content_type, [&](const std::string& key, const std::string& value) {
        // Of several boundary parameters the last is kept.
        if (key == "boundary") boundary = value;
    });
    return boundary;
}

MultipartReading parse_multipart_form(std::string_view body, std::string_view boundary) {
    const MultipartReading malformed{std::nullopt, kMalformedForm};
    // An empty boundary would make any "--" at the start of a line a delimiter.
    if (boundary.empty() || boundary.size() > 200) return malformed;
    const std::string delimiter = "--" + std::string(boundary);
    // The first delimiter may follow a preamble; later ones follow a CRLF ending the part.
    std::size_t at = body.rfind(delimiter, 0) == 0 ? 0 : body.find("\r\n" + delimiter);
    if (at == std::string_view::npos) return malformed;
    at += at == 0 ? delimiter.size() : delimiter.size() + 2;
    const std::string next_delimiter = "\r\n" + delimiter;

    MultipartForm form;
    for (;;) {
        // Bytes after the closing delimiter are not looked at.
        if (body.substr(at, 2) == "--") return {std::move(form), {}};  // the closing delimiter
        // Transport padding, then the CRLF that ends the delimiter line.
        while (at < body.size() && (body[at] == ' ' || body[at] == '\t')) ++at;
        if (body.substr(at, 2) != "\r\n") return malformed;
        at += 2;
        const auto head_end = body.find("\r\n\r\n", at);
        // A part may have no headers at all: then its head is the empty line alone.
        std::string_view head;
        std::size_t content_start = 0;
        // Tested before head_end is used: for an empty head, head_end may be a blank line further
        // on, inside the content.
        if (body.substr(at, 2) == "\r\n") {
            content_start = at + 2;
        } else if (head_end != std::string_view::npos) {
            head = body.substr(at, head_end - at);
            content_start = head_end + 4;
        } else {
            return malformed;
        }
        // The CRLF before a delimiter belongs to the delimiter, so in "x\r\n--b" with boundary "b"
        // the content is the one byte "x".
        const auto content_end = body.find(next_delimiter, content_start);
        if (content_end == std::string_view::npos) return malformed;
        auto [part, refusal] = parse_part_head(head);
        if (!part) return {std::nullopt, refusal};
        std::string content(body.substr(content_start, content_end - content_start));
        // A filename that is present but empty still makes the part a file.
        if (part->filename || !part->content_type.empty()) {
            form.files.push_back({std::move(*part->name), part->filename.value_or(""), std::move(part->content_type),
                                  std::move(content)});
        } else {
            form.fields.push_back({std::move(*part->name), std::move(content)});
        }
        // Leaves at just after the delimiter that ended this part, where the next turn of the loop
        // expects it.
        at = content_end + next_delimiter.size();
    }
}

}  // namespace vesk_core::http
