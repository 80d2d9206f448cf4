#include "vesk_server_plugins/google_drive/services/permissions.hpp"

#include "vesk_server_plugins/google/services/body_param.hpp"

namespace vesk_server_plugins::google_drive::services {

using google::services::split_body;

using vesk_core::Json;

GoogleDrivePermissionsService::GoogleDrivePermissionsService(const google::auth::GoogleCredentials& credentials)
    : GoogleDriveServiceBase(credentials), permissions_service_(resource("files/{fileId}/permissions")) {}

Json GoogleDrivePermissionsService::get_permission(const Json& params) const {
    return permissions_service_.get(filter_none_params(params), "{permissionId}");
}

Json GoogleDrivePermissionsService::list_permissions(const Json& params) const {
    return permissions_service_.get(filter_none_params(params));
}

Json GoogleDrivePermissionsService::create_permission(const Json& params) const {
    auto [query, body] = split_body(filter_none_params(params));
    return permissions_service_.post(query, body);
}

Json GoogleDrivePermissionsService::update_permission(const Json& params) const {
    auto [query, body] = split_body(filter_none_params(params));
    return permissions_service_.patch(query, body, "{permissionId}");
}

Json GoogleDrivePermissionsService::delete_permission(const Json& params) const {
    return permissions_service_.del(filter_none_params(params), "{permissionId}");
}

}  // namespace vesk_server_plugins::google_drive::services
