#include "vesk_server_plugins/google_docs/helper/copy_content/copy_content.hpp"

#include "vesk_server_plugins/google/oauth/path_ids.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/copy_reader.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/paste_writer.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_page_break.hpp"
#include "vesk_server_plugins/google_docs/services/documents.hpp"

namespace vesk_server_plugins::google_docs::helper::copy_content {

using vesk_core::Json;

namespace {

const Json& body_of(const Json& document) {
    static const Json empty = Json::object();
    if (!document.is_object()) return empty;
    const auto it = document.find("body");
    return it != document.end() && it->is_object() ? *it : empty;
}

Json read_document(const std::string& document_id, const services::GoogleDocsDocumentsService& service) {
    Json params = Json::object();
    params["documentId"] = document_id;
    return service.get_document(params);
}

StructuralElementPtr ending_page_break() {
    Json style = Json::object();
    style["baselineOffset"] = "BASELINE_OFFSET_UNSPECIFIED";
    std::vector<ParagraphElement> elements;
    elements.emplace_back(std::make_shared<requests::InsertPageBreak>(), requests::UpdateTextStyle(std::move(style)));
    return std::make_shared<requests::structural_element::Paragraph>(std::move(elements), Json::object());
}

}  // namespace

Json copy_content(const google_docs::requests::CopyRequest& request, const services::GoogleDocsDocumentsService& service) {
    const DocumentPasteWriter writer(service);
    const DocumentCopyReader reader;

    google::oauth::caller_path_id("source_document_id", request.source_document_id);
    google::oauth::caller_path_id("destination_document_id", request.destination_document_id);
    const Json source = read_document(request.source_document_id, service);
    const CopyIndex copy_index(request.start_index, request.end_index);
    auto [elements, resources] = reader.read(source, copy_index);
    if (request.add_ending_page_break.value_or(false)) elements.push_back(ending_page_break());

    // The same document is judged as it was read: no second read.
    Json destination_body;
    if (request.source_document_id != request.destination_document_id) {
        destination_body = body_of(read_document(request.destination_document_id, service));
    } else {
        destination_body = body_of(source);
    }
    const auto [start, end] =
        writer.execute(request.destination_document_id, destination_body, request.destination_index, elements);

    Json answer = Json::object();
    answer["document_id"] = request.destination_document_id;
    answer["paste_start_index"] = start;
    answer["paste_end_index"] = end;
    return answer;
}

}  // namespace vesk_server_plugins::google_docs::helper::copy_content
