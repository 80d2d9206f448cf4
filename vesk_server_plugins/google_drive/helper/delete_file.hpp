#pragma once
// Deletes a Drive file or folder (files.delete); Drive's empty answer, {}.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_drive/requests/files.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"

namespace vesk_server_plugins::google_drive::helper {

vesk_core::Json delete_file(const requests::DeleteFileRequest& request, const services::GoogleDriveFileService& service);

}  // namespace vesk_server_plugins::google_drive::helper
