#pragma once
// Drive v3 content: a Workspace file's export, a revision's content, a file's content.
// Each answers the bytes exactly as Drive sent them: held whole (the plain methods), or
// as a stream opened on Drive's successful answer, its body still to read (open_...),
// so a file of any size passes through in bounded memory.
#include <string>

#include "vesk_server_plugins/google_drive/services/base.hpp"

namespace vesk_server_plugins::google_drive::services {

// Service class for Google Drive download operations.
class GoogleDriveDownloadService : public GoogleDriveServiceBase {
public:
    explicit GoogleDriveDownloadService(const google::auth::GoogleCredentials& credentials);

    // Export a Google Workspace document (files.export; "mimeType" names the format).
    std::string export_file(const vesk_core::Json& params) const;
    // Get revision media content (revisions.get with alt=media).
    std::string get_revision_media(const vesk_core::Json& params) const;
    // Get file media content (files.get with alt=media).
    std::string get_file_media(const vesk_core::Json& params) const;

    // The same three calls, answered as they arrive.
    vesk_core::http_client::HttpStream open_export(const vesk_core::Json& params) const;
    vesk_core::http_client::HttpStream open_revision_media(const vesk_core::Json& params) const;
    vesk_core::http_client::HttpStream open_file_media(const vesk_core::Json& params) const;

private:
    google::oauth::ApiCall content_call(const google::oauth::GoogleApiResource& resource, vesk_core::Json params,
                                        const std::string& method_path, bool media) const;

    google::oauth::GoogleApiResource files_service_;
    google::oauth::GoogleApiResource revisions_service_;
};

}  // namespace vesk_server_plugins::google_drive::services
