/*
 * Turns the bytes of a raw message into a ParsedMail with the help of GMime. parse_mail builds the
 * MIME tree from memory, then walk descends it recursively and returns one JSON node per part.
 * Along the way walk fills the shared ParsedMail with attachment bytes and the snippet, asking the
 * caller's function for an id at each named part it meets.
 */
#include "fakes/gmail_mime.hpp"

#include <gmime/gmime.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "vesk_core/crypto/encoding.hpp"

namespace vesk_test {

namespace {

using vesk_core::Json;

// GMime objects are reference counted, so the smart pointers must give up their reference through
// g_object_unref rather than delete.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Writing through the data wrapper undoes the transfer encoding, so a base64 part comes back as
// its decoded bytes.
std::string part_bytes(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr) return {};
    std::unique_ptr<GMimeStream, Unref> stream(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    // The byte array belongs to the stream, so it is copied before the stream is released.
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

std::string text_snippet(const std::string& text) {
    std::string out;
    bool in_tag = false;
    for (const char c : text) {
        // For example "<p>Hi</p>\n<b>you</b>" becomes "Hi you": both tag pairs vanish and the line
        // break turns into a space.
        if (c == '<') in_tag = true;
        else if (c == '>') in_tag = false;
        else if (!in_tag) out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
    const auto first = out.find_first_not_of(' ');
    out = first == std::string::npos ? std::string() : out.substr(first);
    if (out.size() > 200) out.resize(200);
    return out;
}

Json walk(GMimeObject* object, const std::string& part_id, ParsedMail& mail,
          const std::function<std::string()>& next_attachment_id) {
    Json node{{"partId", part_id}};
    GMimeContentType* type = g_mime_object_get_content_type(object);
    char* mime_type = g_mime_content_type_get_mime_type(type);
    node["mimeType"] = mime_type;
    g_free(mime_type);
    node["filename"] = "";
    Json headers = Json::array();
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    for (int i = 0; i < g_mime_header_list_get_count(list); ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
        const char* value = g_mime_header_get_value(header);
        headers.push_back(Json{{"name", g_mime_header_get_name(header)}, {"value", value ? value : ""}});
    }
    node["headers"] = headers;
    if (GMIME_IS_MULTIPART(object)) {
        node["body"] = Json{{"size", 0}};
        Json parts = Json::array();
        auto* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
            // The second child of part "0" gets "0.1", while children of the top part get a bare
            // index.
            const std::string child_id = part_id.empty() ? std::to_string(i) : part_id + "." + std::to_string(i);
            parts.push_back(walk(g_mime_multipart_get_part(multipart, i), child_id, mail, next_attachment_id));
        }
        node["parts"] = parts;
        return node;
    }
    if (!GMIME_IS_PART(object)) {
        node["body"] = Json{{"size", 0}};
        return node;
    }
    auto* part = GMIME_PART(object);
    const std::string bytes = part_bytes(part);
    const char* filename = g_mime_part_get_filename(part);
    if (filename != nullptr && *filename != '\0') {
        node["filename"] = filename;
        const std::string id = next_attachment_id();
        mail.attachments[id] = bytes;
        node["body"] = Json{{"attachmentId", id}, {"size", bytes.size()}};
    } else {
        node["body"] = Json{{"size", bytes.size()}, {"data", vesk_core::crypto::base64url_encode_padded(bytes)}};
        // Only unnamed text parts count, and the first one that leaves any text wins.
        if (mail.snippet.empty() && g_mime_content_type_is_type(type, "text", "*")) mail.snippet = text_snippet(bytes);
    }
    return node;
}

}  // namespace

ParsedMail parse_mail(const std::string& bytes, const std::function<std::string()>& next_attachment_id) {
    static std::once_flag once;
    // GMime needs its global setup before first use; call_once keeps that to one run even when
    // threads parse at once.
    std::call_once(once, [] { g_mime_init(); });
    std::unique_ptr<GMimeStream, Unref> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    std::unique_ptr<GMimeParser, Unref> parser(g_mime_parser_new_with_stream(stream.get()));
    std::unique_ptr<GMimeObject, Unref> top(g_mime_parser_construct_part(parser.get(), nullptr));
    if (!top) throw std::invalid_argument("not a MIME message");
    ParsedMail mail;
    mail.payload = walk(top.get(), "", mail, next_attachment_id);
    return mail;
}

}  // namespace vesk_test
