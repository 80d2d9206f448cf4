#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_table.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

using vesk_core::Json;

Json InsertTable::paste(int index, const SegmentId& segment_id) const {
    Json body = Json::object();
    body["rows"] = rows;
    body["columns"] = columns;
    body["location"] = location_json(index, segment_id);
    Json request = Json::object();
    request["insertTable"] = std::move(body);
    return request;
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
