#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_inline_image.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

using vesk_core::Json;

Json InsertInlineImage::paste(int index, const SegmentId& segment_id) const {
    Json body = Json::object();
    body["uri"] = image_uri;
    body["location"] = location_json(index, segment_id);
    body["objectSize"] = size;
    Json request = Json::object();
    request["insertInlineImage"] = std::move(body);
    return request;
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
