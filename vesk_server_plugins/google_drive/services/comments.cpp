#include "vesk_server_plugins/google_drive/services/comments.hpp"

namespace vesk_server_plugins::google_drive::services {

using vesk_core::Json;

GoogleDriveCommentsService::GoogleDriveCommentsService(const google::auth::GoogleCredentials& credentials)
    : GoogleDriveServiceBase(credentials),
      comments_service_(resource("files/{fileId}/comments")),
      replies_service_(resource("files/{fileId}/comments/{commentId}/replies")) {}

Json GoogleDriveCommentsService::list_comments(const Json& params) const {
    return comments_service_.get(filter_none_params(params));
}

DrivePages GoogleDriveCommentsService::list_comments_iterate(Json params, std::size_t max_pages) const {
    return DrivePages(comments_service_, std::move(params), max_pages);
}

Json GoogleDriveCommentsService::list_replies(const Json& params) const {
    return replies_service_.get(filter_none_params(params));
}

}  // namespace vesk_server_plugins::google_drive::services
