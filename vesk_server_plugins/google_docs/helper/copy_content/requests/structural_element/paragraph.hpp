#pragma once
// A plain paragraph: its insertions in document order, then its paragraph style over
// the whole paragraph, then each piece's text style. The paragraph style's extent is the
// paragraph's length when it was built; the paste writer may drop the style.
#include <optional>
#include <vector>

#include "vesk_server_plugins/google_docs/helper/copy_content/requests/paragraph_element/paragraph_element.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/base.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/update_paragraph_style.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests::structural_element {

class Paragraph : public StructuralElement {
public:
    // "headingId" is dropped from (a copy of) `style`: a heading id belongs to its document.
    Paragraph(std::vector<paragraph_element::ParagraphElement> elements, const vesk_core::Json& style);

    int length() const override;
    void paste_into(std::vector<vesk_core::Json>& out, int index, const SegmentId& segment_id) const override;
    void collect_footnotes(FootnoteBodies& out) const override;

    // No paragraph-style request from now on; the length stays.
    void prevent_update_paragraph_style() { style.reset(); }

    std::vector<paragraph_element::ParagraphElement> elements;
    std::optional<UpdateParagraphStyle> style;
};

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests::structural_element
