#pragma once
// A piece of text inserted at the cursor; its length counts UTF-16 code units, so a
// character above U+FFFF (an emoji) counts two.
#include <string>

#include "vesk_server_plugins/google_docs/helper/copy_content/requests/base.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {

// The largest code point UTF-16 writes as one code unit.
inline constexpr int MAXIMUM_NON_SURROGATE_VALUE = 65535;

class InsertText : public BatchUpdateRequest {
public:
    // `text` is UTF-8.
    explicit InsertText(std::string text);

    int length() const override { return length_; }
    vesk_core::Json paste(int index, const SegmentId& segment_id = std::nullopt) const override;

    // The code points of the text above MAXIMUM_NON_SURROGATE_VALUE.
    int get_utf16_surrogate_pairs() const { return surrogate_pairs_; }
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
    int length_ = 0;
    int surrogate_pairs_ = 0;
};

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
