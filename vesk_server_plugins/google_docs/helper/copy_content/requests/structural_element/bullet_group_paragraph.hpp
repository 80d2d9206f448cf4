#pragma once
// A run of list paragraphs of one source list, written as one bulleted list. Each
// paragraph of nesting level n > 0 is preceded by n tabs; the bullets request over the
// whole insertion (tabs included) turns the tabs into nesting and deletes them, and the
// style requests, which run after it, are placed on the text as it is without the tabs.
// length() therefore leaves the tabs out.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/paragraph.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests::structural_element {

using NestedParagraph = std::pair<std::shared_ptr<Paragraph>, int>;

class BulletGroupParagraph : public StructuralElement {
public:
    // An empty preset becomes DEFAULT_BULLET_PRESET.
    explicit BulletGroupParagraph(std::vector<NestedParagraph> elements, std::string bullet_preset = {});

    int length() const override;
    // A group without paragraphs writes nothing (bullets over an empty range would be
    // refused by Docs).
    void paste_into(std::vector<vesk_core::Json>& out, int index, const SegmentId& segment_id) const override;
    void collect_footnotes(FootnoteBodies& out) const override;

    // Take the first or last paragraph out of the group; std::out_of_range on an empty
    // group.
    std::shared_ptr<Paragraph> remove_first_paragraph();
    std::shared_ptr<Paragraph> remove_last_paragraph();

    std::vector<NestedParagraph> elements;
    const std::string bullet_preset;
};

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests::structural_element
