#include "vesk_server_plugins/google_drive/helper/get_file.hpp"

#include "vesk_server_plugins/google/oauth/path_ids.hpp"
#include "vesk_server_plugins/google_drive/helper/drive_params.hpp"

namespace vesk_server_plugins::google_drive::helper {

vesk_core::Json get_file(const requests::GetFileRequest& request, const services::GoogleDriveFileService& service) {
    vesk_core::Json params = vesk_core::Json::object();
    params["fileId"] = google::oauth::caller_path_id("id", request.id);
    params["supportsAllDrives"] = param(request.supports_all_drives);
    ask_for_whole_file(params, request);
    return service.get_file(params);
}

}  // namespace vesk_server_plugins::google_drive::helper
