#pragma once
// An image at the cursor, with the source image's size written unchanged.
#include <string>

#include "vesk_server_plugins/google_docs/helper/copy_content/requests/base.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

class InsertInlineImage : public BatchUpdateRequest {
public:
    InsertInlineImage(std::string image_uri, vesk_core::Json size)
        : image_uri(std::move(image_uri)), size(std::move(size)) {}

    int length() const override { return DEFAULT_ELEMENT_LENGTH; }
    vesk_core::Json paste(int index, const SegmentId& segment_id = std::nullopt) const override;

    const std::string image_uri;
    const vesk_core::Json size;
};

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
