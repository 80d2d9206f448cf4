#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_text.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

using vesk_core::Json;

// Code points are counted from the UTF-8 lead bytes: a four-byte sequence is the only
// one above U+FFFF. The counts are taken once; the text never changes.
InsertText::InsertText(std::string text) : text_(std::move(text)) {
    int code_points = 0;
    for (const char c : text_) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++code_points;
        if (byte >= 0xF0) ++surrogate_pairs_;
    }
    length_ = code_points + surrogate_pairs_;
}

Json InsertText::paste(int index, const SegmentId& segment_id) const {
    Json body = Json::object();
    body["text"] = text_;
    body["location"] = location_json(index, segment_id);
    Json request = Json::object();
    request["insertText"] = std::move(body);
    return request;
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
