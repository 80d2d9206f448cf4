#include "vesk_server_plugins/google_docs/helper/update_document.hpp"

#include "vesk_server_plugins/google/oauth/path_ids.hpp"

namespace vesk_server_plugins::google_docs::helper {

using vesk_core::Json;

Json update_document(const requests::BatchUpdateDocumentRequest& request,
                     const services::GoogleDocsDocumentsService& service) {
    Json list = Json::array();
    for (const auto& item : request.requests) list.push_back(item.value);
    Json body = Json::object();
    body["requests"] = std::move(list);
    if (request.write_control) body["writeControl"] = request.write_control->value;
    Json params = Json::object();
    params["documentId"] = google::oauth::caller_path_id("document_id", request.document_id);
    params["body"] = std::move(body);
    return service.batch_update_document(params);
}

}  // namespace vesk_server_plugins::google_docs::helper
