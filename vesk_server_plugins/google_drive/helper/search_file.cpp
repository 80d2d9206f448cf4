#include "vesk_server_plugins/google_drive/helper/search_file.hpp"

#include "vesk_server_plugins/google_drive/helper/drive_params.hpp"

namespace vesk_server_plugins::google_drive::helper {

vesk_core::Json search_files(const requests::SearchFileRequest& request,
                             const services::GoogleDriveFileService& service) {
    vesk_core::Json params = vesk_core::Json::object();
    params["pageSize"] = param(request.page_size);
    params["pageToken"] = param(request.page_token);
    params["q"] = param(request.query);
    params["orderBy"] = param(request.order_by);
    params["corpora"] = param(request.corpora);
    params["driveId"] = param(request.drive_id);
    params["includeItemsFromAllDrives"] = param(request.include_items_from_all_drives);
    params["spaces"] = param(request.spaces);
    params["includePermissionsForView"] = param(request.include_permissions_for_view);
    params["supportsAllDrives"] = param(request.supports_all_drives);
    params["includeLabels"] = param(request.include_labels);
    params["fields"] = "*";
    return service.list_files(params);
}

}  // namespace vesk_server_plugins::google_drive::helper
