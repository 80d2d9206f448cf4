#include "vesk_server_plugins/google_drive/routes/permissions.hpp"

#include "vesk_server_plugins/google_drive/helper/permissions.hpp"
#include "vesk_server_plugins/google_drive/routes/list_answer.hpp"
#include "vesk_server_plugins/google_drive/routes/route_doc.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::google_drive::routes {
namespace {

using handler::ExposedDefaultHeaders;
using handler::HandlerResult;
using services::GoogleDrivePermissionsService;

constexpr std::initializer_list<DocParameter> kPermissionDocParameters{DocParameter::Request,
                                                                       DocParameter::HttpHeaders};

template <class Request, class Operation>
handler::RouteHandlerPtr permission_route(const char* name, const char* summary,
                                          const google::routes::GetAuthScheme& get_auth_scheme, Operation operation) {
    return handler::route(
        name, drive_route_doc(summary, kPermissionDocParameters),
        [get_auth_scheme, operation](const Request& request, const ExposedDefaultHeaders& http_headers) {
            const auto credentials = get_auth_scheme(http_headers);
            const GoogleDrivePermissionsService service(*credentials);
            return HandlerResult::value(operation(request, service));
        },
        {"request", "http_headers"});
}

}  // namespace

GoogleDrivePermissionsRoutes::GoogleDrivePermissionsRoutes(handler::Router& router,
                                                           google::routes::GetAuthScheme get_auth_scheme) {
    router.post("/create_permission")(handler::route(
        "create_permission",
        drive_route_doc("Create a permission for a file or folder in Google Drive.", kPermissionDocParameters),
        [get_auth_scheme](const requests::CreatePermissionRequest& request, const ExposedDefaultHeaders& http_headers) {
            const auto credentials = get_auth_scheme(http_headers);
            const GoogleDrivePermissionsService permission_service(*credentials);
            const services::GoogleDriveFileService file_service(*credentials);
            return HandlerResult::value(helper::create_permission(request, permission_service, file_service));
        },
        {"request", "http_headers"}));
    router.post("/list_permissions")(handler::route(
        "list_permissions",
        drive_route_doc("List permissions for a file or folder in Google Drive.", kPermissionDocParameters),
        [get_auth_scheme](const requests::ListPermissionRequest& request, const ExposedDefaultHeaders& http_headers) {
            const auto credentials = get_auth_scheme(http_headers);
            const GoogleDrivePermissionsService service(*credentials);
            return list_answer(helper::list_permissions(request, service), "permissions");
        },
        {"request", "http_headers"}));
    router.post("/get_permission")(permission_route<requests::GetPermissionRequest>(
        "get_permission", "Get a specific permission for a file or folder in Google Drive.", get_auth_scheme,
        &helper::get_permission));
    router.post("/update_permission")(permission_route<requests::UpdatePermissionRequest>(
        "update_permission", "Update a permission for a file or folder in Google Drive.", get_auth_scheme,
        &helper::update_permission));
    router.post("/delete_permission")(permission_route<requests::DeletePermissionRequest>(
        "delete_permission", "Delete a permission from a file or folder in Google Drive.", get_auth_scheme,
        &helper::delete_permission));
}

}  // namespace vesk_server_plugins::google_drive::routes
