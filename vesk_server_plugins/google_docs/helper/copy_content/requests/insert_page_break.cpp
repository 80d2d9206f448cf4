#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_page_break.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

using vesk_core::Json;

Json InsertPageBreak::paste(int index, const SegmentId& segment_id) const {
    Json body = Json::object();
    body["location"] = location_json(index, segment_id);
    Json request = Json::object();
    request["insertPageBreak"] = std::move(body);
    return request;
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
