#pragma once
// The Docs document routes, all POST: /get_document, /list_documents,
// /create_document, /update_document, /copy_content, /update_document_markdown. Each
// handler takes the request's credential, builds the wrappers its operation needs for
// that one request and calls it; /list_documents answers Drive's "files" with the
// Google list meta.
#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/google_docs/helper/update_document_markdown.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::google_docs::routes {

class GoogleDocsDocumentsRoutes {
public:
    // Initialize the Google Docs Document Route: registers the six routes.
    GoogleDocsDocumentsRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme,
                              helper::MarkdownImportSettings markdown_settings);
};

}  // namespace vesk_server_plugins::google_docs::routes
