#include "vesk_server_plugins/google_docs/helper/copy_content/requests/create_footnote.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

using vesk_core::Json;

Json CreateFootnote::paste(int index, const SegmentId& segment_id) const {
    return location_request_json("createFootnote", index, segment_id);
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
