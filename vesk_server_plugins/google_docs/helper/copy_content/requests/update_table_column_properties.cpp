#include "vesk_server_plugins/google_docs/helper/copy_content/requests/update_table_column_properties.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

using vesk_core::Json;

Json UpdateTableColumnProperties::paste(int index, const SegmentId& segment_id) const {
    Json body = Json::object();
    body["tableStartLocation"] = location_json(index, segment_id);
    body["columnIndices"] = Json::array({column});
    body["tableColumnProperties"] = properties;
    body["fields"] = "*";
    Json request = Json::object();
    request["updateTableColumnProperties"] = std::move(body);
    return request;
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
