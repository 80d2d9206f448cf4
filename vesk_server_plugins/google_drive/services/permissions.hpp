#pragma once
// Drive v3 permissions of a file: get, list, create, update, delete.
#include "vesk_server_plugins/google_drive/services/base.hpp"

namespace vesk_server_plugins::google_drive::services {

// Service class for Google Drive permission operations.
class GoogleDrivePermissionsService : public GoogleDriveServiceBase {
public:
    explicit GoogleDrivePermissionsService(const google::auth::GoogleCredentials& credentials);

    // Get permission details (permissions.get).
    vesk_core::Json get_permission(const vesk_core::Json& params) const;
    // List permissions (permissions.list): one page.
    vesk_core::Json list_permissions(const vesk_core::Json& params) const;
    // Create a permission (permissions.create); "body" is the permission.
    vesk_core::Json create_permission(const vesk_core::Json& params) const;
    // Update a permission (permissions.update, PATCH); "body" holds the changes.
    vesk_core::Json update_permission(const vesk_core::Json& params) const;
    // Delete a permission (permissions.delete): {} on success.
    vesk_core::Json delete_permission(const vesk_core::Json& params) const;

private:
    google::oauth::GoogleApiResource permissions_service_;
};

}  // namespace vesk_server_plugins::google_drive::services
