#include "vesk_server_plugins/google_drive/helper/permissions.hpp"

#include "vesk_core/exception.hpp"

#include "vesk_server_plugins/common/email.hpp"
#include "vesk_server_plugins/google/oauth/path_ids.hpp"
#include "vesk_server_plugins/google_drive/helper/drive_params.hpp"

namespace vesk_server_plugins::google_drive::helper {
namespace {

using requests::TypeEnum;
using vesk_core::Json;

std::string text_of(requests::RoleEnum role) { return std::string(handler::model::enum_text(role)); }
std::string text_of(TypeEnum type) { return std::string(handler::model::enum_text(type)); }

Json permission_metadata(const requests::CreatePermissionRequest& request) {
    Json body = Json::object();
    body["role"] = text_of(request.role);
    body["type"] = text_of(request.type);
    if (request.type == TypeEnum::USER || request.type == TypeEnum::GROUP) {
        body["emailAddress"] = *request.email_address;
    } else if (request.type == TypeEnum::DOMAIN) {
        body["domain"] = *request.email_address;
    }
    if (request.allow_file_discovery) body["allowFileDiscovery"] = *request.allow_file_discovery;
    if (given(request.view)) body["view"] = *request.view;
    if (given(request.expiration_time)) body["expirationTime"] = *request.expiration_time;
    return body;
}

// The parameters that name one permission of a file.
template <class Request>
Json one_permission(const Request& request) {
    Json params = Json::object();
    params["fileId"] = google::oauth::caller_path_id("file_id", request.file_id);
    params["permissionId"] = google::oauth::caller_path_id("permission_id", request.permission_id);
    return params;
}

// The shared-drive and administrator flags the reading and deleting calls send.
template <class Request>
void add_access_flags(Json& params, const Request& request) {
    params["supportsAllDrives"] = param(request.supports_all_drives);
    params["useDomainAdminAccess"] = param(request.use_domain_admin_access);
}

// The same flags with the ownership transfer, which the creating and updating calls send.
template <class Request>
void add_writing_flags(Json& params, const Request& request) {
    params["supportsAllDrives"] = param(request.supports_all_drives);
    params["transferOwnership"] = param(request.transfer_ownership);
    params["useDomainAdminAccess"] = param(request.use_domain_admin_access);
}

}  // namespace

std::optional<std::string> get_file_owner_email(const services::GoogleDriveFileService& file_service,
                                                const std::string& file_id,
                                                const std::optional<bool>& supports_all_drives) {
    Json params = Json::object();
    params["fileId"] = file_id;
    params["fields"] = "owners";
    params["supportsAllDrives"] = param(supports_all_drives);
    const Json file = file_service.get_file(params);
    const auto owners = file.find("owners");
    if (owners == file.end() || !owners->is_array() || owners->empty()) return std::nullopt;
    const Json& first = owners->front();
    const auto email = first.is_object() ? first.find("emailAddress") : first.end();
    if (!first.is_object() || email == first.end() || !email->is_string()) return std::nullopt;
    return email->get<std::string>();
}

std::optional<bool> get_send_notification_email(const requests::CreatePermissionRequest& request,
                                                const std::optional<std::string>& file_owner_email) {
    if (request.type == TypeEnum::DOMAIN || request.type == TypeEnum::ANYONE) return false;
    if (!file_owner_email) return request.send_notification_email;
    const auto owner_domain = common::extract_domain_from_an_email_address(*file_owner_email);
    const auto grantee_domain = common::extract_domain_from_an_email_address(request.email_address.value_or(""));
    if (owner_domain != grantee_domain) return true;
    return request.send_notification_email;
}

Json create_permission(const requests::CreatePermissionRequest& request,
                       const services::GoogleDrivePermissionsService& permission_service,
                       const services::GoogleDriveFileService& file_service) {
    if (request.type != TypeEnum::ANYONE && !given(request.email_address)) {
        throw vesk_core::ValueError(EMAIL_ADDRESS_REQUIRED);
    }
    Json body = permission_metadata(request);
    const auto owner = get_file_owner_email(file_service, google::oauth::caller_path_id("file_id", request.file_id),
                                            request.supports_all_drives);

    Json params = Json::object();
    params["fileId"] = request.file_id;
    params["body"] = std::move(body);
    params["emailMessage"] = param(request.email_message);
    params["moveToNewOwnersRoot"] = param(request.move_to_new_owners_root);
    params["sendNotificationEmail"] = param(get_send_notification_email(request, owner));
    add_writing_flags(params, request);
    params["fields"] = "*";
    return permission_service.create_permission(params);
}

Json list_permissions(const requests::ListPermissionRequest& request,
                      const services::GoogleDrivePermissionsService& service) {
    Json params = Json::object();
    params["fileId"] = google::oauth::caller_path_id("file_id", request.file_id);
    params["includePermissionsForView"] = param(request.include_permissions_for_view);
    params["pageSize"] = param(request.page_size);
    params["pageToken"] = param(request.page_token);
    add_access_flags(params, request);
    params["fields"] = "*";
    return service.list_permissions(params);
}

Json get_permission(const requests::GetPermissionRequest& request,
                    const services::GoogleDrivePermissionsService& service) {
    Json params = one_permission(request);
    add_access_flags(params, request);
    params["fields"] = "*";
    return service.get_permission(params);
}

Json update_permission(const requests::UpdatePermissionRequest& request,
                       const services::GoogleDrivePermissionsService& service) {
    Json body = Json::object();
    if (request.role) body["role"] = text_of(*request.role);
    if (given(request.expiration_time)) body["expirationTime"] = *request.expiration_time;

    Json params = one_permission(request);
    params["body"] = std::move(body);  // sent even when empty
    params["removeExpiration"] = param(request.remove_expiration);
    add_writing_flags(params, request);
    params["enforceExpensiveAccess"] = param(request.enforce_expensive_access);
    params["fields"] = "*";
    return service.update_permission(params);
}

Json delete_permission(const requests::DeletePermissionRequest& request,
                       const services::GoogleDrivePermissionsService& service) {
    Json params = one_permission(request);
    add_access_flags(params, request);
    params["enforceExpensiveAccess"] = param(request.enforce_expensive_access);
    return service.delete_permission(params);
}

}  // namespace vesk_server_plugins::google_drive::helper
