#pragma once
// Bullets over the content_length units from the cursor, on paragraphs already written.
// Docs gives each paragraph in the range the nesting level of its leading tabs and
// deletes those tabs. Inserts nothing.
#include <string>

#include "vesk_server_plugins/google_docs/helper/copy_content/requests/base.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

class CreateParagraphBullet : public BatchUpdateRequest {
public:
    explicit CreateParagraphBullet(int length, std::string bullet_preset = "BULLET_DISC_CIRCLE_SQUARE")
        : content_length(length), bullet_preset(std::move(bullet_preset)) {}

    int length() const override { return content_length; }
    vesk_core::Json paste(int index, const SegmentId& segment_id = std::nullopt) const override;

    const int content_length;
    const std::string bullet_preset;
};

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
