#pragma once
// A footnote reference at the cursor. The footnote's body is pasted afterwards into the
// footnote that Docs creates, whose id only the batch's reply gives; the request holds
// that body and hands it out as the list itself, never a copy.
#include <memory>
#include <vector>

#include "vesk_server_plugins/google_docs/helper/copy_content/requests/base.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests {
namespace structural_element {
class StructuralElement;
}

using StructuralElementList = std::vector<std::shared_ptr<structural_element::StructuralElement>>;

class CreateFootnote : public BatchUpdateRequest {
public:
    explicit CreateFootnote(std::shared_ptr<StructuralElementList> contents)
        : contents(contents ? std::move(contents) : std::make_shared<StructuralElementList>()) {}

    int length() const override { return DEFAULT_ELEMENT_LENGTH; }
    vesk_core::Json paste(int index, const SegmentId& segment_id = std::nullopt) const override;

    const std::shared_ptr<StructuralElementList> contents;
};

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests
