#include "vesk_server_plugins/google_drive/services/files.hpp"

#include "vesk_server_plugins/google/services/body_param.hpp"

namespace vesk_server_plugins::google_drive::services {

using google::services::split_body;

using vesk_core::Json;

GoogleDriveFileService::GoogleDriveFileService(const google::auth::GoogleCredentials& credentials)
    : GoogleDriveServiceBase(credentials), files_service_(resource("files")) {}

Json GoogleDriveFileService::get_file(const Json& params) const {
    return files_service_.get(filter_none_params(params), "{fileId}");
}

Json GoogleDriveFileService::list_files(const Json& params) const {
    return files_service_.get(filter_none_params(params));
}

DrivePages GoogleDriveFileService::list_files_iterate(Json params, std::size_t max_pages) const {
    return DrivePages(files_service_, std::move(params), max_pages);
}

Json GoogleDriveFileService::write(const char* method, const char* method_path, const Json& params,
                                   const std::optional<MediaBody>& media_body) const {
    auto [query, body] = split_body(filter_none_params(params));
    auto call = files_service_.call(method, query, method_path);
    if (media_body) return google::oauth::execute_media_upload(*service(), std::move(call), body, *media_body);
    call.json_body = std::move(body);
    return service()->execute(call);
}

Json GoogleDriveFileService::create_file(const Json& params, const std::optional<MediaBody>& media_body) const {
    return write("POST", "", params, media_body);
}

Json GoogleDriveFileService::update_file(const Json& params, const std::optional<MediaBody>& media_body) const {
    return write("PATCH", "{fileId}", params, media_body);
}

Json GoogleDriveFileService::delete_file(const Json& params) const {
    return files_service_.del(filter_none_params(params), "{fileId}");
}

Json GoogleDriveFileService::copy_file(const Json& params) const {
    auto [query, body] = split_body(filter_none_params(params));
    return files_service_.post(query, body, "{fileId}/copy");
}

}  // namespace vesk_server_plugins::google_drive::services
