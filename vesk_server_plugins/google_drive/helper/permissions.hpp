#pragma once
// The Drive permission operations (permissions.create, list, get, update, delete).
//
// A creation reads the file's owner first to decide the notification e-mail: never for
// "domain" and "anyone" grants, always for a user or group outside the owner's domain
// (exact text comparison), else the caller's choice. The owner lookup carries the
// request's supportsAllDrives, so shared-drive files are found; those have no owners,
// and then a user or group grant takes the caller's choice as well.
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_drive/requests/permissions.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"
#include "vesk_server_plugins/google_drive/services/permissions.hpp"

namespace vesk_server_plugins::google_drive::helper {

inline constexpr const char* EMAIL_ADDRESS_REQUIRED = "Field email_address is required when type is not 'anyone'";

// Throws vesk_core::ValueError (400) with EMAIL_ADDRESS_REQUIRED before any Drive call.
vesk_core::Json create_permission(const requests::CreatePermissionRequest& request,
                                  const services::GoogleDrivePermissionsService& permission_service,
                                  const services::GoogleDriveFileService& file_service);
vesk_core::Json list_permissions(const requests::ListPermissionRequest& request,
                                 const services::GoogleDrivePermissionsService& service);
vesk_core::Json get_permission(const requests::GetPermissionRequest& request,
                               const services::GoogleDrivePermissionsService& service);
vesk_core::Json update_permission(const requests::UpdatePermissionRequest& request,
                                  const services::GoogleDrivePermissionsService& service);
vesk_core::Json delete_permission(const requests::DeletePermissionRequest& request,
                                  const services::GoogleDrivePermissionsService& service);

// The first owner's e-mail address, none when the file has no owner (shared drives).
std::optional<std::string> get_file_owner_email(const services::GoogleDriveFileService& file_service,
                                                const std::string& file_id,
                                                const std::optional<bool>& supports_all_drives);
// sendNotificationEmail for the grant; none leaves Drive's default.
std::optional<bool> get_send_notification_email(const requests::CreatePermissionRequest& request,
                                                const std::optional<std::string>& file_owner_email);

}  // namespace vesk_server_plugins::google_drive::helper
