#pragma once
// New Drive files (files.create): an uploaded file named after the upload, or a folder.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_drive/requests/files.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"

namespace vesk_server_plugins::google_drive::helper {

// The upload's content with its declared media type (application/octet-stream when the
// part declares none; nothing is guessed from the name), shared, not copied.
services::MediaBody media_body_of(const handler::InputFile& file, bool resumable);

vesk_core::Json create_file(const requests::CreateFileRequest& request, const services::GoogleDriveFileService& service);
vesk_core::Json create_folder(const requests::CreateFolderRequest& request,
                              const services::GoogleDriveFileService& service);

}  // namespace vesk_server_plugins::google_drive::helper
