#include "vesk_server_plugins/google_docs/helper/copy_content/requests/base.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

using vesk_core::Json;

namespace {
Json docs_segment_json(const SegmentId& segment_id) { return segment_id ? Json(*segment_id) : Json(nullptr); }
}  // namespace

Json location_json(int index, const SegmentId& segment_id) {
    Json location = Json::object();
    location["index"] = index;
    location["segmentId"] = docs_segment_json(segment_id);
    return location;
}

Json range_json(int index, int length, const SegmentId& segment_id) {
    Json range = Json::object();
    range["startIndex"] = index;
    range["endIndex"] = index + length;
    range["segmentId"] = docs_segment_json(segment_id);
    return range;
}

std::string field_mask(const Json& style) {
    std::string mask;
    if (!style.is_object()) return mask;
    bool first = true;
    for (auto it = style.begin(); it != style.end(); ++it) {
        if (!first) mask.push_back(',');
        first = false;
        mask += it.key();
    }
    return mask;
}

Json location_request_json(const char* kind, int index, const SegmentId& segment_id) {
    Json body = Json::object();
    body["location"] = location_json(index, segment_id);
    Json request = Json::object();
    request[kind] = std::move(body);
    return request;
}

Json style_request_json(const char* kind, const char* member, const Json& style, int index, int length,
                        const SegmentId& segment_id) {
    Json body = Json::object();
    body[member] = style;
    body["range"] = range_json(index, length, segment_id);
    body["fields"] = field_mask(style);
    Json request = Json::object();
    request[kind] = std::move(body);
    return request;
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
