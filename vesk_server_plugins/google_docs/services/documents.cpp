#include "vesk_server_plugins/google_docs/services/documents.hpp"

#include "vesk_server_plugins/google/services/body_param.hpp"

namespace vesk_server_plugins::google_docs::services {

using vesk_core::Json;

GoogleDocsDocumentsService::GoogleDocsDocumentsService(const google::auth::GoogleCredentials& credentials)
    : GoogleDocsServiceBase(credentials), documents_service_(resource("documents")) {}

Json GoogleDocsDocumentsService::post(const Json& params, const char* method_path) const {
    auto [query, body] = google::services::split_body(filter_none_params(params));
    return documents_service_.post(query, body, method_path);
}

Json GoogleDocsDocumentsService::create_document(const Json& params) const { return post(params, ""); }

Json GoogleDocsDocumentsService::get_document(const Json& params) const {
    return documents_service_.get(filter_none_params(params), "{documentId}");
}

Json GoogleDocsDocumentsService::batch_update_document(const Json& params) const {
    return post(params, "{documentId}:batchUpdate");
}

}  // namespace vesk_server_plugins::google_docs::services
