#pragma once
// Drive v3 comments of a file and their replies.
#include "vesk_server_plugins/google_drive/services/base.hpp"
#include "vesk_server_plugins/google_drive/services/pages.hpp"

namespace vesk_server_plugins::google_drive::services {

// Service class for Google Drive comments and replies operations.
class GoogleDriveCommentsService : public GoogleDriveServiceBase {
public:
    explicit GoogleDriveCommentsService(const google::auth::GoogleCredentials& credentials);

    // Get comments from Google Drive file (comments.list): one page.
    vesk_core::Json list_comments(const vesk_core::Json& params) const;
    // Iterate multiple comments page from Google Drive file (comments.list, page after page).
    // At most `max_pages` pages (see DrivePages).
    DrivePages list_comments_iterate(vesk_core::Json params,
                                     std::size_t max_pages = vesk_core::http_client::kDefaultMaxPages) const;
    // Get replies from Google Drive comment (replies.list): one page.
    vesk_core::Json list_replies(const vesk_core::Json& params) const;

private:
    google::oauth::GoogleApiResource comments_service_;
    google::oauth::GoogleApiResource replies_service_;
};

}  // namespace vesk_server_plugins::google_drive::services
