#pragma once
// One page of a Drive search (files.list), Drive's answer unchanged.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_drive/requests/files.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"

namespace vesk_server_plugins::google_drive::helper {

vesk_core::Json search_files(const requests::SearchFileRequest& request, const services::GoogleDriveFileService& service);

}  // namespace vesk_server_plugins::google_drive::helper
