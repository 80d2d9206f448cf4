#pragma once
// Listing the caller's documents through Drive (files.list), restricted to Google
// documents and DOCX files; the caller's query narrows that further.
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_docs/requests/documents.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"

namespace vesk_server_plugins::google_docs::helper {

// "mimeType='<docs>' or mimeType='<docx>'", or "(that) and (<query>)" for a non-empty
// query, which goes in unchanged: it is a Drive search expression and running it is the
// route's purpose.
std::string document_search_expression(const std::optional<std::string>& query);

// {"q", "fields": "*", "pageSize", "pageToken", "orderBy"}; Drive's answer unchanged.
vesk_core::Json list_documents(const requests::GetListDocumentsRequest& request,
                               const google_drive::services::GoogleDriveFileService& service);

}  // namespace vesk_server_plugins::google_docs::helper
