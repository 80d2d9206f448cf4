#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/bullet_group_paragraph.hpp"

#include <stdexcept>

#include "vesk_server_plugins/google_docs/helper/copy_content/requests/create_paragraph_bullet.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_text.hpp"
#include "vesk_server_plugins/google_docs/helper/document_resource.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests::structural_element {

using vesk_core::Json;

BulletGroupParagraph::BulletGroupParagraph(std::vector<NestedParagraph> elements_in, std::string preset)
    : elements(std::move(elements_in)),
      bullet_preset(preset.empty() ? std::string(document_resource::DEFAULT_BULLET_PRESET) : std::move(preset)) {}

int BulletGroupParagraph::length() const {
    int total = 0;
    for (const auto& [paragraph, level] : elements) total += paragraph->length();
    return total;
}

void BulletGroupParagraph::paste_into(std::vector<Json>& out, int index, const SegmentId& segment_id) const {
    if (elements.empty()) return;
    std::vector<Json> styles;
    int elements_index = index;
    int style_index = index;
    for (const auto& [paragraph, level] : elements) {
        if (level > 0) {
            const InsertText tabs(std::string(static_cast<std::size_t>(level), '\t'));
            out.push_back(tabs.paste(elements_index, segment_id));
            elements_index += tabs.length();
        }
        if (paragraph->style) styles.push_back(paragraph->style->paste(style_index, segment_id));
        for (const auto& element : paragraph->elements) {
            out.push_back(element.get_element().paste(elements_index, segment_id));
            styles.push_back(element.get_style().paste(style_index, segment_id));
            elements_index += element.get_element().length();
            style_index += element.get_style().length();
        }
    }
    out.push_back(CreateParagraphBullet(elements_index - index, bullet_preset).paste(index, segment_id));
    for (auto& style : styles) out.push_back(std::move(style));
}

void BulletGroupParagraph::collect_footnotes(FootnoteBodies& out) const {
    for (const auto& [paragraph, level] : elements) paragraph->collect_footnotes(out);
}

std::shared_ptr<Paragraph> BulletGroupParagraph::remove_first_paragraph() {
    if (elements.empty()) throw std::out_of_range("A bulleted list without paragraphs has no first paragraph");
    auto paragraph = std::move(elements.front().first);
    elements.erase(elements.begin());
    return paragraph;
}

std::shared_ptr<Paragraph> BulletGroupParagraph::remove_last_paragraph() {
    if (elements.empty()) throw std::out_of_range("A bulleted list without paragraphs has no last paragraph");
    auto paragraph = std::move(elements.back().first);
    elements.pop_back();
    return paragraph;
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests::structural_element
