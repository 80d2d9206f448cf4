#pragma once
// A copy of a Drive file (files.copy). The body holds only the given, non-empty name,
// description and parent, and is left out when none is.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_drive/requests/files.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"

namespace vesk_server_plugins::google_drive::helper {

vesk_core::Json copy_file(const requests::CopyFileRequest& request, const services::GoogleDriveFileService& service);

}  // namespace vesk_server_plugins::google_drive::helper
