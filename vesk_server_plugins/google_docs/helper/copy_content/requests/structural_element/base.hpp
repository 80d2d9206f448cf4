#pragma once
// A paragraph, a bulleted list or a table of copied content. Whoever pastes a sequence
// of them passes its cursor to paste() and then moves it by length(): the units by which
// the element moves everything after it once the whole batch has been applied.
// get_footnotes_post_requests() lists the bodies of the footnotes that paste() creates,
// in the order of its "createFootnote" requests; containers join their children's lists
// in the order they paste them.
#include <memory>
#include <vector>

#include "vesk_server_plugins/google_docs/helper/copy_content/requests/create_footnote.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content::requests::structural_element {

// One structural position (a row start, a cell start, a cell's paragraph mark).
inline constexpr int DEFAULT_STRUCTURAL_ELEMENT_LENGTH = 1;

using FootnoteBodies = std::vector<std::shared_ptr<StructuralElementList>>;

class StructuralElement {
public:
    virtual ~StructuralElement() = default;

    virtual int length() const = 0;
    // Appends the element's requests, in the order they must run, to `out`.
    virtual void paste_into(std::vector<vesk_core::Json>& out, int index, const SegmentId& segment_id) const = 0;
    // Appends the element's footnote bodies to `out`.
    virtual void collect_footnotes(FootnoteBodies& out) const = 0;

    std::vector<vesk_core::Json> paste(int index, const SegmentId& segment_id = std::nullopt) const {
        std::vector<vesk_core::Json> out;
        paste_into(out, index, segment_id);
        return out;
    }
    FootnoteBodies get_footnotes_post_requests() const {
        FootnoteBodies out;
        collect_footnotes(out);
        return out;
    }
};

}  // namespace vesk_server_plugins::google_docs::helper::copy_content::requests::structural_element
