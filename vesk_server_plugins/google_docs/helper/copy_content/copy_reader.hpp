#pragma once
// The copy reader: a range of a source document, as documents.get returns it, read into
// the structural elements the paste writer pastes.
//
// Positions are Docs indexes (UTF-16 code units). The body walk keeps elements that
// overlap the range and stops at the first that starts at or after its end; consecutive
// kept paragraphs of one list become one bullet group (content that yields nothing, such
// as a section break or a table the range cuts, does not end a group). A paragraph that
// straddles an edge is cut element by element; a table is copied only when it lies
// wholly inside the range, each cell read up to (not including) the cell's last mark.
// Paragraph and text styles are completed from the paragraph's named style, the
// element's own values winning at every depth. Chips become text linked to their
// address, underlined and blue; a footnote reference brings its whole footnote.
// "pageBreakBefore" is removed from paragraphs in table cells and footnotes only.
//
// Cuts never split a character above U+FFFF: half of one at an edge of the range is left
// out (half a surrogate pair is not valid text). A cut of zero or negative length, and an
// inline object that is not in the document's image table, yield nothing. A source that
// lacks a member the reader must read raises DocsAnswerError (502) naming it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/paragraph_element/paragraph_element.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/base.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/paragraph.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/table.hpp"
#include "vesk_server_plugins/google_docs/helper/document_resource.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content {

// Copy index for the copy content request: [start_index, end_index), start 1 when
// absent, no end when absent. An end of 0 counts as no end in the walks (it can only
// come with a negative start). vesk_core::ValueError "start_index must be less than
// end_index" when an end is given and the start is not below it.
class CopyIndex {
public:
    explicit CopyIndex(std::optional<int> start_index = std::nullopt, std::optional<int> end_index = std::nullopt);

    int start_index;
    std::optional<int> end_index;

    // Whether the range has an end that bounds a walk (given and not 0).
    bool has_walk_end() const noexcept { return end_index && *end_index != 0; }
};

// The list a paragraph belongs to, and its nesting level; none and 0 outside lists.
struct ListMembership {
    std::optional<std::string> list_id;
    int nesting_level = 0;
};

using requests::StructuralElementList;
using document_resource::DocumentResources;
using StructuralElementPtr = std::shared_ptr<requests::structural_element::StructuralElement>;
using ParagraphElement = requests::paragraph_element::ParagraphElement;

// Class for processing document content for copy operations. Stateless.
class DocumentCopyReader {
public:
    std::pair<StructuralElementList, DocumentResources> read(const vesk_core::Json& document_data,
                                                             const CopyIndex& copy_index) const;

    // `body` is any object with a "content" list: the body, a table cell, a footnote.
    StructuralElementList process_body(const vesk_core::Json& body, const CopyIndex& copy_index,
                                       const DocumentResources& document_resources) const;
    static std::pair<int, int> get_start_and_end_index(const vesk_core::Json& item);
    std::pair<StructuralElementPtr, ListMembership> process_content(const vesk_core::Json& content,
                                                                    const CopyIndex& copy_request,
                                                                    const DocumentResources& document_resources) const;
    std::pair<std::shared_ptr<requests::structural_element::Paragraph>, ListMembership> process_paragraph(
        const vesk_core::Json& paragraph, const CopyIndex& copy_request,
        const DocumentResources& document_resources) const;
    std::shared_ptr<requests::structural_element::Table> process_table(
        const vesk_core::Json& table, const CopyIndex& copy_request, const DocumentResources& document_resources) const;
    static StructuralElementList& remove_page_break_befores_from_update_paragraph_style(
        StructuralElementList& structural_elements);

    std::vector<ParagraphElement> process_paragraph_elements(const vesk_core::Json& elements,
                                                             const vesk_core::Json& template_text_style,
                                                             const CopyIndex& copy_request,
                                                             const DocumentResources& document_resources) const;
    // (offset from the element's start, length) of the part inside the range.
    static std::pair<int, int> calculate_offset_start_index_and_length(int element_start_index, int element_end_index,
                                                                       std::optional<int> copy_start_index,
                                                                       std::optional<int> copy_end_index);
    std::optional<ParagraphElement> process_element(const vesk_core::Json& element,
                                                    const vesk_core::Json& template_text_style, int offset_start_index,
                                                    int content_length,
                                                    const DocumentResources& document_resources) const;

    static std::optional<ParagraphElement> create_text_run_requests(const vesk_core::Json& text_run,
                                                                    int offset_start_index, int content_length,
                                                                    const vesk_core::Json& template_text_style);
    static ParagraphElement create_rich_link_requests(const vesk_core::Json& rich_link,
                                                      const vesk_core::Json& template_text_style);
    static ParagraphElement create_person_requests(const vesk_core::Json& person,
                                                   const vesk_core::Json& template_text_style);
    static ParagraphElement create_page_break_requests(const vesk_core::Json& page_break,
                                                       const vesk_core::Json& template_text_style);
    static std::optional<ParagraphElement> create_inline_object_requests(
        const vesk_core::Json& inline_object_element,
        const std::unordered_map<std::string, vesk_core::Json>& inline_objects,
        const vesk_core::Json& template_text_style);
    ParagraphElement create_footnote_requests(const vesk_core::Json& footnote_reference,
                                              const DocumentResources& document_resources,
                                              const vesk_core::Json& template_text_style) const;
    StructuralElementList get_footnote_contents(const vesk_core::Json& footnote_body,
                                                const DocumentResources& document_resources) const;
    static ParagraphElement create_linked_text_requests(const std::string& title, const std::string& url,
                                                        const vesk_core::Json& template_text_style);
};

// The UTF-8 text of the UTF-16 units [offset, offset + length) of `text`: a character
// above U+FFFF that the stretch holds only half of is left out; a stretch past the end
// stops there.
std::string utf16_substring(const std::string& text, int offset, int length);

}  // namespace vesk_server_plugins::google_docs::helper::copy_content
