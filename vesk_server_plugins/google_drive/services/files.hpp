#pragma once
// Drive v3 files: get, list (one page or all pages), create, update, delete, copy.
#include <optional>

#include "vesk_server_plugins/google_drive/services/base.hpp"
#include "vesk_server_plugins/google_drive/services/pages.hpp"

namespace vesk_server_plugins::google_drive::services {

// Service class for Google Drive file operations.
class GoogleDriveFileService : public GoogleDriveServiceBase {
public:
    explicit GoogleDriveFileService(const google::auth::GoogleCredentials& credentials);

    // Get file metadata (files.get).
    vesk_core::Json get_file(const vesk_core::Json& params) const;
    // List files (files.list): one page.
    vesk_core::Json list_files(const vesk_core::Json& params) const;
    // Iterate multiple list files page from Google Drive file (files.list, page after page).
    // At most `max_pages` pages (see DrivePages).
    DrivePages list_files_iterate(vesk_core::Json params,
                                  std::size_t max_pages = vesk_core::http_client::kDefaultMaxPages) const;
    // Create a file (files.create); with media_body an upload, multipart or resumable.
    vesk_core::Json create_file(const vesk_core::Json& params,
                                const std::optional<MediaBody>& media_body = std::nullopt) const;
    // Update a file (files.update, PATCH); with media_body its content is replaced.
    vesk_core::Json update_file(const vesk_core::Json& params,
                                const std::optional<MediaBody>& media_body = std::nullopt) const;
    // Delete a file (files.delete): {} on success.
    vesk_core::Json delete_file(const vesk_core::Json& params) const;
    // Copy a file (files.copy).
    vesk_core::Json copy_file(const vesk_core::Json& params) const;

private:
    vesk_core::Json write(const char* method, const char* method_path, const vesk_core::Json& params,
                          const std::optional<MediaBody>& media_body) const;

    google::oauth::GoogleApiResource files_service_;
};

}  // namespace vesk_server_plugins::google_drive::services
