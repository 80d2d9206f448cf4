#pragma once
// The bodies of the Docs document routes. No validation beyond each field's type and
// whether it is required: identifiers, view modes, search expressions, sort keys and
// batch requests go to Google unchanged, and Google judges them.
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::google_docs::requests {

struct CreateDocumentRequest : handler::BaseRequestModel {
    std::string title;
    std::optional<std::string> folder_parent_id;

    static constexpr const char* model_name = "CreateDocumentRequest";
    static constexpr const char* model_description = "Create document request model.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&CreateDocumentRequest::title, "title").description("Title of the document."),
        handler::model::field(&CreateDocumentRequest::folder_parent_id, "folder_parent_id")
            .description("ID of the parent folder. If not provided, the document will be created in the root folder."));
};

struct GetDocumentRequest : handler::BaseRequestModel {
    std::string document_id;
    std::optional<std::string> suggestions_view_mode;

    static constexpr const char* model_name = "GetDocumentRequest";
    static constexpr const char* model_description = "Get document request model.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&GetDocumentRequest::document_id, "document_id").description("ID of the document."),
        handler::model::field(&GetDocumentRequest::suggestions_view_mode, "suggestions_view_mode")
            .description("View mode for suggestions."));
};

struct BatchUpdateDocumentRequest : handler::BaseRequestModel {
    std::string document_id;
    std::vector<handler::model::JsonObject> requests;
    std::optional<handler::model::JsonObject> write_control;

    static constexpr const char* model_name = "BatchUpdateDocumentRequest";
    static constexpr const char* model_description = "Batch update document request model.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&BatchUpdateDocumentRequest::document_id, "document_id").description("ID of the document."),
        handler::model::field(&BatchUpdateDocumentRequest::requests, "requests")
            .description("List of Google Docs API requests to perform in batch.             It is a list of updates to "
                         "apply to the document.             Docs: "
                         "https://developers.google.com/workspace/docs/api/reference/rest/v1/documents/request"),
        handler::model::field(&BatchUpdateDocumentRequest::write_control, "write_control")
            .description("Provides control over how write requests are executed.Docs: "
                         "https://developers.google.com/docs/api/reference/rest/v1/documents/batchUpdate#WriteControl"));
};

struct GetListDocumentsRequest : handler::BaseRequestModel {
    std::optional<std::string> query;
    std::optional<int> page_size;
    std::optional<std::string> page_token;
    std::optional<std::string> order_by;

    static constexpr const char* model_name = "GetListDocumentsRequest";
    static constexpr const char* model_description = "Get document list request model.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&GetListDocumentsRequest::query, "query")
            .description("Query string to filter documents. Docs: "
                         "https://developers.google.com/workspace/drive/api/guides/search-files"),
        handler::model::field(&GetListDocumentsRequest::page_size, "page_size")
            .description("Number of documents to return."),
        handler::model::field(&GetListDocumentsRequest::page_token, "page_token").description("Token for pagination."),
        handler::model::field(&GetListDocumentsRequest::order_by, "order_by")
            .description("A comma-separated list of sort keys. Docs: "
                         "https://developers.google.com/workspace/drive/api/reference/rest/v3/files/"
                         "list#query-parameters"));
};

struct UpdateDocumentMarkdownRequest : handler::BaseRequestModel {
    std::string document_id;
    std::string markdown_content;

    static constexpr const char* model_name = "UpdateDocumentMarkdownRequest";
    static constexpr const char* model_description = "Update document request model.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&UpdateDocumentMarkdownRequest::document_id, "document_id")
            .description("ID of the document."),
        handler::model::field(&UpdateDocumentMarkdownRequest::markdown_content, "markdown_content")
            .description("Markdown content in string format to update the document with."));
};

}  // namespace vesk_server_plugins::google_docs::requests
