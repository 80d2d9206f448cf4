#pragma once
// Writes a copied range into a target document at an index of its body.
//
// The index is classified against the body's top-level elements (inside a paragraph, on
// a paragraph's last index, or on the boundary between two elements); by that, the
// first pasted paragraph loses its paragraph style and bullets unless it starts a new
// paragraph, and the last one loses them when it does not end with its newline, unless
// it is appended at a paragraph's end. Every element is then written at a running
// cursor into one batch update. The footnotes that batch created are filled in one
// second batch update, each body in its own segment from index 1: a paste is at most
// two writes, which keeps a paste of many footnotes inside Docs' per-user write quota.
//
// Everything that can fail on the copied content (an index out of range, a table that
// does not hold its cells, a trim of an empty list) fails before the first write. Docs'
// refusals pass up unchanged; nothing is retried or undone.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/base.hpp"

namespace vesk_server_plugins::google_docs::services {
class GoogleDocsDocumentsService;
}

namespace vesk_server_plugins::google_docs::helper::copy_content {

// Where a footnote's body is pasted in the footnote's own segment.
inline constexpr int PASTE_LOCATION_START_DOCUMENT_INDEX = 1;

enum class PasteLocationCategory {
    INSIDE_PARAGRAPH,  // s <= p < e - 1
    APPEND_PARAGRAPH,  // p = e - 1, a paragraph's closing newline
    NEW_PARAGRAPH,     // p = e, also the next element's start
};
// "inside_paragraph", "append_paragraph", "outside_paragraph".
std::string_view to_string(PasteLocationCategory category);

using requests::SegmentId;
using requests::StructuralElementList;
using requests::structural_element::FootnoteBodies;

// One segment's requests as they go into a batch update.
struct SegmentRequests {
    std::vector<vesk_core::Json> requests;
    FootnoteBodies footnote_bodies;
    int start = 0;
    int end = 0;
};

class DocumentPasteWriter {
public:
    explicit DocumentPasteWriter(const services::GoogleDocsDocumentsService& service) : service_(service) {}

    // Pastes `batch_update_requests` (changed in place by the edge checks) into the body
    // of `document_id` at `paste_location`; the pasted range [start, end).
    std::pair<int, int> execute(const std::string& document_id, const vesk_core::Json& paste_document_body,
                                int paste_location, StructuralElementList& batch_update_requests) const;

    // vesk_core::ValueError "Invalid paste location: <n>. Document index out of range."
    static PasteLocationCategory get_paste_location_category(const vesk_core::Json& paste_destination_body,
                                                             int paste_location);
    // ("startIndex", "endIndex"), 0 for an absent one.
    static std::pair<int, int> get_start_and_end_index(const vesk_core::Json& item);
    static StructuralElementList& prevent_first_paragraph_style_and_numbering(
        StructuralElementList& batch_update_requests, PasteLocationCategory category);
    static StructuralElementList& prevent_last_ignored_paragraph_style_and_numbering(
        StructuralElementList& batch_update_requests, PasteLocationCategory category);
    // Both checks, then every element's requests from `paste_location` on. Style
    // requests with an empty style are left out: Docs refuses an empty field mask, and
    // they insert nothing.
    static SegmentRequests build_segment_requests(StructuralElementList& batch_update_requests, int paste_location,
                                                  PasteLocationCategory category,
                                                  const SegmentId& segment_id = std::nullopt);
    // The "footnoteId" of each "createFootnote" reply, in order; DocsAnswerError (502)
    // for such a reply without one.
    static std::vector<std::string> get_footnote_id_replies(const vesk_core::Json& replies);

private:
    vesk_core::Json send(const std::string& document_id, std::vector<vesk_core::Json> requests) const;

    const services::GoogleDocsDocumentsService& service_;
};

}  // namespace vesk_server_plugins::google_docs::helper::copy_content
