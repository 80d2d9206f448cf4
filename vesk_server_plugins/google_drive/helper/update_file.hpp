#pragma once
// Changes to Drive files (files.update): name, description and parents, and for files
// the content. The body holds only the given, non-empty name and description and is
// left out when neither is; parents move with addParents / removeParents only.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_drive/requests/files.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"

namespace vesk_server_plugins::google_drive::helper {

vesk_core::Json update_file(const requests::UpdateFileRequest& request, const services::GoogleDriveFileService& service);
vesk_core::Json update_folder(const requests::UpdateFolderRequest& request,
                              const services::GoogleDriveFileService& service);

}  // namespace vesk_server_plugins::google_drive::helper
