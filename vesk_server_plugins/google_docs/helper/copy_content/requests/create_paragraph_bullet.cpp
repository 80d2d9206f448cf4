#include "vesk_server_plugins/google_docs/helper/copy_content/requests/create_paragraph_bullet.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

using vesk_core::Json;

Json CreateParagraphBullet::paste(int index, const SegmentId& segment_id) const {
    Json body = Json::object();
    body["bulletPreset"] = bullet_preset;
    body["range"] = range_json(index, length(), segment_id);
    Json request = Json::object();
    request["createParagraphBullets"] = std::move(body);
    return request;
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
