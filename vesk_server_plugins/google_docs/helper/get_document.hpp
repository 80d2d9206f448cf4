#pragma once
// Reading a whole document (Docs documents.get).
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_docs/requests/documents.hpp"
#include "vesk_server_plugins/google_docs/services/documents.hpp"

namespace vesk_server_plugins::google_docs::helper {

// {"documentId", "suggestionsViewMode"} (an absent mode is not sent); Docs' answer.
vesk_core::Json get_document(const requests::GetDocumentRequest& request,
                             const services::GoogleDocsDocumentsService& service);

}  // namespace vesk_server_plugins::google_docs::helper
