#include "vesk_server_plugins/google_docs/router.hpp"

#include "vesk_server_plugins/google_docs/helper/update_document_markdown.hpp"
#include "vesk_server_plugins/google_docs/routes/comments.hpp"
#include "vesk_server_plugins/google_docs/routes/documents.hpp"

namespace vesk_server_plugins::google_docs {

// The groups keep nothing themselves: their handlers hold the credential choice (which
// keeps this container alive).
void GoogleDocsApiRoutes::init_routes() {
    routes::GoogleDocsDocumentsRoutes(router_, auth_scheme_getter(), helper::MarkdownImportSettings::from(*config_));
    routes::GoogleDocsCommentsRoutes(router_, auth_scheme_getter());
}

}  // namespace vesk_server_plugins::google_docs
