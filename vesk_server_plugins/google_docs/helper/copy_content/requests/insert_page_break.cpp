#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_page_break.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

using vesk_core::Json;

Json InsertPageBreak::paste(int index, const SegmentId& segment_id) const {
    return location_request_json("insertPageBreak", index, segment_id);
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
