#include "vesk_server_plugins/google_docs/routes/documents.hpp"

#include "vesk_server_plugins/google_docs/helper/copy_content/copy_content.hpp"
#include "vesk_server_plugins/google_docs/helper/create_document.hpp"
#include "vesk_server_plugins/google_docs/helper/get_document.hpp"
#include "vesk_server_plugins/google_docs/helper/list_document.hpp"
#include "vesk_server_plugins/google_docs/helper/update_document.hpp"
#include "vesk_server_plugins/google_docs/requests/copy.hpp"
#include "vesk_server_plugins/google_docs/routes/route_doc.hpp"
#include "vesk_server_plugins/google_docs/services/documents.hpp"
#include "vesk_server_plugins/google_drive/routes/list_answer.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"
#include "vesk_server_plugins/google/routes/service_route.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::google_docs::routes {
namespace {

using handler::ExposedDefaultHeaders;
using handler::HandlerResult;
using services::GoogleDocsDocumentsService;
using google_drive::services::GoogleDriveFileService;

const std::vector<std::string> kDocsParameterNames{"request", "http_headers"};

// A route whose handler builds the Docs wrapper for the request and calls one operation.
template <class Request, class Operation>
handler::RouteHandlerPtr docs_route(const char* name, const std::string& doc,
                                    const google::routes::GetAuthScheme& get_auth_scheme, Operation operation) {
    return google::routes::service_route<void, Request, GoogleDocsDocumentsService>(name, doc, get_auth_scheme,
                                                                                   operation);
}

}  // namespace

GoogleDocsDocumentsRoutes::GoogleDocsDocumentsRoutes(handler::Router& router,
                                                     google::routes::GetAuthScheme get_auth_scheme,
                                                     helper::MarkdownImportSettings markdown_settings) {
    router.post("/get_document")(docs_route<requests::GetDocumentRequest>(
        "get_document", docs_route_doc("Get a Google Doc by ID."), get_auth_scheme, &helper::get_document));
    router.post("/list_documents")(handler::route(
        "list_documents", docs_route_doc("List Google Docs in Google Drive.", std::nullopt, "\""),
        [get_auth_scheme](const requests::GetListDocumentsRequest& request, const ExposedDefaultHeaders& http_headers) {
            const auto credentials = get_auth_scheme(http_headers);
            const GoogleDriveFileService service(*credentials);
            return google_drive::routes::list_answer(helper::list_documents(request, service), "files");
        },
        kDocsParameterNames));
    router.post("/create_document")(handler::route(
        "create_document", docs_route_doc("Create a new Google Doc."),
        [get_auth_scheme](const requests::CreateDocumentRequest& request, const ExposedDefaultHeaders& http_headers) {
            const auto credentials = get_auth_scheme(http_headers);
            const GoogleDocsDocumentsService documents_service(*credentials);
            const GoogleDriveFileService file_service(*credentials);
            return HandlerResult::value(helper::create_document(request, documents_service, file_service));
        },
        kDocsParameterNames));
    router.post("/update_document")(docs_route<requests::BatchUpdateDocumentRequest>(
        "update_document", docs_route_doc("Update a Google Doc."), get_auth_scheme, &helper::update_document));
    router.post("/copy_content")(docs_route<requests::CopyRequest>(
        "copy_content", docs_route_doc("Copy content from one Google Doc to another."), get_auth_scheme,
        &helper::copy_content::copy_content));
    router.post("/update_document_markdown")(handler::route(
        "update_document_markdown", docs_route_doc("Update a Google Doc with markdown content."),
        [get_auth_scheme, markdown_settings](const requests::UpdateDocumentMarkdownRequest& request,
                                             const ExposedDefaultHeaders& http_headers) {
            // The size cap comes first: nothing of a refused text reaches pandoc or Google.
            helper::check_markdown_size(request.markdown_content, markdown_settings);
            const auto credentials = get_auth_scheme(http_headers);
            const GoogleDriveFileService service(*credentials);
            return HandlerResult::value(helper::update_document_markdown(request, service, markdown_settings));
        },
        kDocsParameterNames));
}

}  // namespace vesk_server_plugins::google_docs::routes
