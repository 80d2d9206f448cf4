#include "vesk_server_plugins/google_docs/helper/get_document.hpp"

#include "vesk_server_plugins/google/oauth/path_ids.hpp"
#include "vesk_server_plugins/google_drive/helper/drive_params.hpp"

namespace vesk_server_plugins::google_docs::helper {

vesk_core::Json get_document(const requests::GetDocumentRequest& request,
                             const services::GoogleDocsDocumentsService& service) {
    vesk_core::Json params = vesk_core::Json::object();
    params["documentId"] = google::oauth::caller_path_id("document_id", request.document_id);
    params["suggestionsViewMode"] = google_drive::helper::param(request.suggestions_view_mode);
    return service.get_document(params);
}

}  // namespace vesk_server_plugins::google_docs::helper
