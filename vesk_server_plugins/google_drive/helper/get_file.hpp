#pragma once
// One Drive file's metadata (files.get, every field), Drive's answer unchanged.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_drive/requests/files.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"

namespace vesk_server_plugins::google_drive::helper {

vesk_core::Json get_file(const requests::GetFileRequest& request, const services::GoogleDriveFileService& service);

}  // namespace vesk_server_plugins::google_drive::helper
