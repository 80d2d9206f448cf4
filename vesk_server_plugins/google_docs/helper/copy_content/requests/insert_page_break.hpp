#pragma once
// A page break at the cursor.
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/base.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

class InsertPageBreak : public BatchUpdateRequest {
public:
    int length() const override { return DEFAULT_ELEMENT_LENGTH; }
    vesk_core::Json paste(int index, const SegmentId& segment_id = std::nullopt) const override;
};

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
