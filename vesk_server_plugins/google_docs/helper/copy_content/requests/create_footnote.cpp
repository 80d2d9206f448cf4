#include "vesk_server_plugins/google_docs/helper/copy_content/requests/create_footnote.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

using vesk_core::Json;

Json CreateFootnote::paste(int index, const SegmentId& segment_id) const {
    Json body = Json::object();
    body["location"] = location_json(index, segment_id);
    Json request = Json::object();
    request["createFootnote"] = std::move(body);
    return request;
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
