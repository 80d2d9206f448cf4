#include "vesk_server_plugins/google_drive/services/download.hpp"

namespace vesk_server_plugins::google_drive::services {

using vesk_core::Json;
using vesk_core::http_client::HttpStream;

GoogleDriveDownloadService::GoogleDriveDownloadService(const google::auth::GoogleCredentials& credentials)
    : GoogleDriveServiceBase(credentials),
      files_service_(resource("files")),
      revisions_service_(resource("files/{fileId}/revisions")) {}

google::oauth::ApiCall GoogleDriveDownloadService::content_call(const google::oauth::GoogleApiResource& resource,
                                                                Json params, const std::string& method_path,
                                                                bool media) const {
    // A content download is the method's request with alt=media, as Google's clients send it.
    if (media) params["alt"] = "media";
    auto call = resource.call("GET", filter_none_params(params), method_path);
    call.needs = vesk_core::http_client::AnswerNeeds::bytes;
    return call;
}

std::string GoogleDriveDownloadService::export_file(const Json& params) const {
    return service()->execute_raw(content_call(files_service_, params, "{fileId}/export", false)).body;
}

std::string GoogleDriveDownloadService::get_revision_media(const Json& params) const {
    return service()->execute_raw(content_call(revisions_service_, params, "{revisionId}", true)).body;
}

std::string GoogleDriveDownloadService::get_file_media(const Json& params) const {
    return service()->execute_raw(content_call(files_service_, params, "{fileId}", true)).body;
}

HttpStream GoogleDriveDownloadService::open_export(const Json& params) const {
    return service()->execute_stream(content_call(files_service_, params, "{fileId}/export", false));
}

HttpStream GoogleDriveDownloadService::open_revision_media(const Json& params) const {
    return service()->execute_stream(content_call(revisions_service_, params, "{revisionId}", true));
}

HttpStream GoogleDriveDownloadService::open_file_media(const Json& params) const {
    return service()->execute_stream(content_call(files_service_, params, "{fileId}", true));
}

}  // namespace vesk_server_plugins::google_drive::services
