#include "vesk_server_plugins/google_docs/helper/copy_content/paste_writer.hpp"

#include "vesk_server_plugins/google_docs/helper/copy_content/answer_index.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_text.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/bullet_group_paragraph.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/paragraph.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/table.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/google_docs/helper/docs_answer_error.hpp"
#include "vesk_server_plugins/google_docs/services/documents.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content {

using vesk_core::Json;
using requests::InsertText;
using requests::structural_element::BulletGroupParagraph;
using requests::structural_element::Paragraph;
using requests::structural_element::Table;

namespace {

// Whether the paragraph's content ends with its paragraph mark. A paragraph without
// content does not.
bool ends_with_newline(const Paragraph& paragraph) {
    if (paragraph.elements.empty()) return false;
    const auto* text = dynamic_cast<const InsertText*>(&paragraph.elements.back().get_element());
    return text != nullptr && !text->text().empty() && text->text().back() == '\n';
}

bool is_empty_style_request(const Json& request) {
    const auto kind = request.begin();
    if (kind == request.end() || (kind.key() != "updateTextStyle" && kind.key() != "updateParagraphStyle")) return false;
    const auto fields = kind->find("fields");
    return fields != kind->end() && fields->is_string() && fields->get_ref<const std::string&>().empty();
}

Json batch_params(const std::string& document_id, std::vector<Json> requests) {
    Json list = Json::array();
    list.get_ref<Json::array_t&>() = std::move(requests);
    Json body = Json::object();
    body["requests"] = std::move(list);
    Json params = Json::object();
    params["documentId"] = document_id;
    params["body"] = std::move(body);
    return params;
}

}  // namespace

std::string_view to_string(PasteLocationCategory category) {
    switch (category) {
        case PasteLocationCategory::INSIDE_PARAGRAPH: return "inside_paragraph";
        case PasteLocationCategory::APPEND_PARAGRAPH: return "append_paragraph";
        case PasteLocationCategory::NEW_PARAGRAPH: return "outside_paragraph";
    }
    return {};
}

std::pair<int, int> DocumentPasteWriter::get_start_and_end_index(const Json& item) {
    return {answer_index(item, "startIndex"), answer_index(item, "endIndex")};
}

PasteLocationCategory DocumentPasteWriter::get_paste_location_category(const Json& body, int p) {
    const auto content = body.is_object() ? body.find("content") : body.end();
    if (content != body.end() && content->is_array()) {
        for (const auto& element : *content) {
            const auto [s, e] = get_start_and_end_index(element);
            if (p == e - 1) return PasteLocationCategory::APPEND_PARAGRAPH;
            if (s <= p && p < e - 1) return PasteLocationCategory::INSIDE_PARAGRAPH;
            if (p == e) return PasteLocationCategory::NEW_PARAGRAPH;
        }
    }
    throw vesk_core::ValueError("Invalid paste location: " + std::to_string(p) + ". Document index out of range.");
}

StructuralElementList& DocumentPasteWriter::prevent_first_paragraph_style_and_numbering(
    StructuralElementList& list, PasteLocationCategory category) {
    if (list.empty() || category == PasteLocationCategory::NEW_PARAGRAPH) return list;
    if (auto group = std::dynamic_pointer_cast<BulletGroupParagraph>(list.front())) {
        auto paragraph = group->remove_first_paragraph();
        paragraph->prevent_update_paragraph_style();
        list.insert(list.begin(), std::move(paragraph));
    } else if (auto* paragraph = dynamic_cast<Paragraph*>(list.front().get())) {
        paragraph->prevent_update_paragraph_style();
    }
    return list;
}

StructuralElementList& DocumentPasteWriter::prevent_last_ignored_paragraph_style_and_numbering(
    StructuralElementList& list, PasteLocationCategory category) {
    if (list.empty() || category == PasteLocationCategory::APPEND_PARAGRAPH) return list;
    if (auto group = std::dynamic_pointer_cast<BulletGroupParagraph>(list.back())) {
        // A list whose only paragraph the first check took has nothing left to trim.
        if (group->elements.empty() || ends_with_newline(*group->elements.back().first)) return list;
        auto paragraph = group->remove_last_paragraph();
        paragraph->prevent_update_paragraph_style();
        list.push_back(std::move(paragraph));
    } else if (auto* paragraph = dynamic_cast<Paragraph*>(list.back().get())) {
        if (!ends_with_newline(*paragraph)) paragraph->prevent_update_paragraph_style();
    }
    return list;
}

SegmentRequests DocumentPasteWriter::build_segment_requests(StructuralElementList& list, int paste_location,
                                                            PasteLocationCategory category,
                                                            const SegmentId& segment_id) {
    prevent_first_paragraph_style_and_numbering(list, category);
    prevent_last_ignored_paragraph_style_and_numbering(list, category);
    SegmentRequests segment;
    segment.start = paste_location;
    int paste_index = paste_location;
    for (const auto& element : list) {
        element->paste_into(segment.requests, paste_index, segment_id);
        paste_index += element->length();
        element->collect_footnotes(segment.footnote_bodies);
    }
    std::erase_if(segment.requests, is_empty_style_request);
    segment.end = paste_index;
    return segment;
}

std::vector<std::string> DocumentPasteWriter::get_footnote_id_replies(const Json& replies) {
    std::vector<std::string> ids;
    if (!replies.is_array()) return ids;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        const auto footnote = replies[i].is_object() ? replies[i].find("createFootnote") : replies[i].end();
        if (footnote == replies[i].end()) continue;
        const auto id = footnote->is_object() ? footnote->find("footnoteId") : footnote->end();
        if (id == footnote->end() || !id->is_string()) {
            throw DocsAnswerError::missing("the createFootnote reply replies[" + std::to_string(i) + "]", "footnoteId");
        }
        ids.push_back(id->get<std::string>());
    }
    return ids;
}

Json DocumentPasteWriter::send(const std::string& document_id, std::vector<Json> requests) const {
    return service_.batch_update_document(batch_params(document_id, std::move(requests)));
}

std::pair<int, int> DocumentPasteWriter::execute(const std::string& document_id, const Json& paste_document_body,
                                                 int paste_location, StructuralElementList& batch_update_requests) const {
    const auto category = get_paste_location_category(paste_document_body, paste_location);
    auto content = build_segment_requests(batch_update_requests, paste_location, category);

    // The footnote bodies are trimmed and measured now, so that a fault in them stops
    // the paste before the content is written.
    for (const auto& body : content.footnote_bodies) {
        prevent_first_paragraph_style_and_numbering(*body, PasteLocationCategory::NEW_PARAGRAPH);
        prevent_last_ignored_paragraph_style_and_numbering(*body, PasteLocationCategory::NEW_PARAGRAPH);
        for (const auto& element : *body) (void)element->length();
    }

    const Json response = send(document_id, std::move(content.requests));
    const auto replies = response.find("replies");
    const auto footnote_ids = get_footnote_id_replies(replies != response.end() ? *replies : Json::array());

    if (!footnote_ids.empty()) {
        std::vector<Json> footnote_requests;
        const std::size_t filled = std::min(footnote_ids.size(), content.footnote_bodies.size());
        for (std::size_t i = 0; i < filled; ++i) {
            // The checks already ran: NEW_PARAGRAPH leaves the list as it is now.
            auto segment = build_segment_requests(*content.footnote_bodies[i], PASTE_LOCATION_START_DOCUMENT_INDEX,
                                                  PasteLocationCategory::NEW_PARAGRAPH, footnote_ids[i]);
            for (auto& request : segment.requests) footnote_requests.push_back(std::move(request));
        }
        send(document_id, std::move(footnote_requests));
        if (footnote_ids.size() > content.footnote_bodies.size()) {
            throw DocsAnswerError("Google Docs answered " + std::to_string(footnote_ids.size()) +
                                  " created footnotes for " + std::to_string(content.footnote_bodies.size()) +
                                  " footnote references.");
        }
    }
    return {content.start, content.end};
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content
