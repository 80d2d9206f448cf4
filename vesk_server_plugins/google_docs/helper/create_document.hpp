#pragma once
// A new document (Docs documents.create), moved into a folder when one is named: one
// Drive update adds the folder and removes the root, so it does not sit in both. A
// failed move leaves the new document in the root and fails with Drive's error.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_docs/requests/documents.hpp"
#include "vesk_server_plugins/google_docs/services/documents.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"

namespace vesk_server_plugins::google_docs::helper {

// Drive's name for the root folder of the user's own drive.
inline constexpr const char* ROOT_FOLDER_ID = "root";

// The Docs answer of the create (never Drive's answer of the move).
vesk_core::Json create_document(const requests::CreateDocumentRequest& request,
                                const services::GoogleDocsDocumentsService& documents_service,
                                const google_drive::services::GoogleDriveFileService& file_service);

}  // namespace vesk_server_plugins::google_docs::helper
