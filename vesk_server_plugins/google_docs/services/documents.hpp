#pragma once
// The Docs v1 `documents` resource. Each operation drops the null top-level members of
// its parameters (false, 0 and "" stay; nested nulls stay), sends "body" as the JSON
// request body and every other member as a parameter of the same name, once, and
// returns Docs' answer unchanged. Docs' refusals raise GoogleApiError with Docs' status
// (4xx) or 502; nothing is retried.
#include "vesk_server_plugins/google_docs/services/base.hpp"

namespace vesk_server_plugins::google_docs::services {

class GoogleDocsDocumentsService : public GoogleDocsServiceBase {
public:
    explicit GoogleDocsDocumentsService(const google::auth::GoogleCredentials& credentials);

    // documents.create: {"body": {"title": ...}}.
    vesk_core::Json create_document(const vesk_core::Json& params) const;
    // documents.get: {"documentId", "suggestionsViewMode"}.
    vesk_core::Json get_document(const vesk_core::Json& params) const;
    // documents.batchUpdate: {"documentId", "body": {"requests": [...]}}; the answer
    // holds one reply per request, in request order.
    vesk_core::Json batch_update_document(const vesk_core::Json& params) const;

private:
    vesk_core::Json post(const vesk_core::Json& params, const char* method_path) const;

    google::oauth::GoogleApiResource documents_service_;
};

}  // namespace vesk_server_plugins::google_docs::services
