#include "vesk_server_plugins/google_drive/services/download.hpp"

namespace vesk_server_plugins::google_drive::services {

using vesk_core::Json;

GoogleDriveDownloadService::GoogleDriveDownloadService(const google::auth::GoogleCredentials& credentials)
    : GoogleDriveServiceBase(credentials),
      files_service_(resource("files")),
      revisions_service_(resource("files/{fileId}/revisions")) {}

std::string GoogleDriveDownloadService::content(const google::oauth::GoogleApiResource& resource, Json params,
                                                const std::string& method_path, bool media) const {
    // A content download is the method's request with alt=media, as Google's clients send it.
    if (media) params["alt"] = "media";
    auto call = resource.call("GET", params, method_path);
    return service()->execute_raw(call).body;
}

std::string GoogleDriveDownloadService::export_file(const Json& params) const {
    return content(files_service_, filter_none_params(params), "{fileId}/export", false);
}

std::string GoogleDriveDownloadService::get_revision_media(const Json& params) const {
    return content(revisions_service_, filter_none_params(params), "{revisionId}", true);
}

std::string GoogleDriveDownloadService::get_file_media(const Json& params) const {
    return content(files_service_, filter_none_params(params), "{fileId}", true);
}

}  // namespace vesk_server_plugins::google_drive::services
