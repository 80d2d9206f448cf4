#pragma once
// A batch update (Docs documents.batchUpdate): the caller's requests in one call, in
// their order, neither split nor inspected.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_docs/requests/documents.hpp"
#include "vesk_server_plugins/google_docs/services/documents.hpp"

namespace vesk_server_plugins::google_docs::helper {

// {"documentId", "body": {"requests", "writeControl" only when given}}; Docs' answer.
vesk_core::Json update_document(const requests::BatchUpdateDocumentRequest& request,
                                const services::GoogleDocsDocumentsService& service);

}  // namespace vesk_server_plugins::google_docs::helper
