#pragma once
// One piece of a paragraph's content (text, an inline image, a page break or a footnote
// reference) with the text-style request that covers exactly it.
#include <memory>

#include "vesk_server_plugins/google_docs/helper/copy_content/requests/base.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/update_text_style.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests::paragraph_element {

// InsertText, InsertInlineImage, InsertPageBreak or CreateFootnote.
using ParagraphElementType = std::shared_ptr<const BatchUpdateRequest>;

class ParagraphElement {
public:
    ParagraphElement(ParagraphElementType element, UpdateTextStyle style)
        : element_(std::move(element)), style_(std::move(style)) {}

    const BatchUpdateRequest& get_element() const { return *element_; }
    const UpdateTextStyle& get_style() const { return style_; }

private:
    ParagraphElementType element_;
    UpdateTextStyle style_;
};

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests::paragraph_element
