#pragma once
// The body of the copy route. A plain record, not a BaseRequestModel: it has no
// response_fields, so the copy's answer is never narrowed.
#include <optional>
#include <string>

#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::google_docs::requests {

struct CopyRequest {
    std::string source_document_id;
    std::optional<int> start_index;
    std::optional<int> end_index;
    std::string destination_document_id;
    int destination_index = 0;
    std::optional<bool> add_ending_page_break;

    static constexpr const char* model_name = "CopyRequest";
    static constexpr const char* model_description = "Batch content document request model.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&CopyRequest::source_document_id, "source_document_id")
            .description("ID of the source document for copying content"),
        handler::model::field(&CopyRequest::start_index, "start_index").description("Start index of the content to copy"),
        handler::model::field(&CopyRequest::end_index, "end_index").description("End index of the content to copy"),
        handler::model::field(&CopyRequest::destination_document_id, "destination_document_id")
            .description("ID of the destination document for pasting content"),
        handler::model::field(&CopyRequest::destination_index, "destination_index")
            .description("Index in the destination document to paste the content"),
        handler::model::field(&CopyRequest::add_ending_page_break, "add_ending_page_break")
            .description("Whether to add a page break at the end of the pasted content"));
};

}  // namespace vesk_server_plugins::google_docs::requests
