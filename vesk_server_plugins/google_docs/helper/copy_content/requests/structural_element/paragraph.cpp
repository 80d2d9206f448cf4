#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/paragraph.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests::structural_element {

using vesk_core::Json;

namespace {
Json without_heading_id(const Json& style) {
    Json copy = style.is_object() ? style : Json::object();
    copy.erase("headingId");
    return copy;
}
}  // namespace

Paragraph::Paragraph(std::vector<paragraph_element::ParagraphElement> elements_in, const Json& style_in)
    : elements(std::move(elements_in)) {
    style.emplace(without_heading_id(style_in), length());
}

int Paragraph::length() const {
    int total = 0;
    for (const auto& element : elements) total += element.get_element().length();
    return total;
}

void Paragraph::paste_into(std::vector<Json>& out, int index, const SegmentId& segment_id) const {
    int paste_index = index;
    for (const auto& element : elements) {
        out.push_back(element.get_element().paste(paste_index, segment_id));
        paste_index += element.get_element().length();
    }
    if (style) out.push_back(style->paste(index, segment_id));
    paste_index = index;
    for (const auto& element : elements) {
        out.push_back(element.get_style().paste(paste_index, segment_id));
        paste_index += element.get_element().length();
    }
}

void Paragraph::collect_footnotes(FootnoteBodies& out) const {
    for (const auto& element : elements) {
        if (const auto* footnote = dynamic_cast<const CreateFootnote*>(&element.get_element())) {
            out.push_back(footnote->contents);
        }
    }
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests::structural_element
