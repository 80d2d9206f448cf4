#include "vesk_server_plugins/google_drive/helper/copy_file.hpp"

#include "vesk_server_plugins/google/oauth/path_ids.hpp"
#include "vesk_server_plugins/google_drive/helper/drive_params.hpp"

namespace vesk_server_plugins::google_drive::helper {

vesk_core::Json copy_file(const requests::CopyFileRequest& request, const services::GoogleDriveFileService& service) {
    vesk_core::Json body = vesk_core::Json::object();
    if (given(request.name)) body["name"] = *request.name;
    if (given(request.description)) body["description"] = *request.description;
    if (given(request.parent_folder_id)) body["parents"] = vesk_core::Json::array({*request.parent_folder_id});

    vesk_core::Json params = vesk_core::Json::object();
    params["fileId"] = google::oauth::caller_path_id("id", request.id);
    params["body"] = body.empty() ? vesk_core::Json() : std::move(body);
    params["keepRevisionForever"] = param(request.keep_revision_forever);
    params["ignoreDefaultVisibility"] = param(request.ignore_default_visibility);
    params["ocrLanguage"] = param(request.ocr_language);
    params["supportsAllDrives"] = param(request.supports_all_drives);
    ask_for_whole_file(params, request);
    return service.copy_file(params);
}

}  // namespace vesk_server_plugins::google_drive::helper
