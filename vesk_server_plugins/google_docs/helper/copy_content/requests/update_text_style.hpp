#pragma once
// A text style over the style_length units from the cursor. Inserts nothing. Its field mask is
// the style's top-level member names as they are at paste time, so a holder may still
// change `style` before the paste.
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/base.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

class UpdateTextStyle : public BatchUpdateRequest {
public:
    explicit UpdateTextStyle(vesk_core::Json style, int style_length = 1)
        : style(std::move(style)), style_length(style_length) {}

    int length() const override { return style_length; }
    vesk_core::Json paste(int index, const SegmentId& segment_id = std::nullopt) const override {
        return style_request_json("updateTextStyle", "textStyle", style, index, length(), segment_id);
    }

    vesk_core::Json style;
    const int style_length;
};

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
