#pragma once
// The bodies of the Drive permission routes. Each field carries the Drive v3
// permissions parameter or permission property of its name in camel case (file_id is
// fileId). The create and update bodies check expiration_time with the shared date rule.
#include <optional>
#include <string>

#include "vesk_server_plugins/google/requests/dates.hpp"
#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::google_drive::requests {

namespace model = handler::model;

enum class RoleEnum { READER, COMMENTER, WRITER, FILE_ORGANIZER, ORGANIZER, OWNER };
constexpr auto describe_enum(RoleEnum) {
    return model::enumeration<RoleEnum>(
               model::value(RoleEnum::READER, "reader"), model::value(RoleEnum::COMMENTER, "commenter"),
               model::value(RoleEnum::WRITER, "writer"), model::value(RoleEnum::FILE_ORGANIZER, "fileOrganizer"),
               model::value(RoleEnum::ORGANIZER, "organizer"), model::value(RoleEnum::OWNER, "owner"))
        .name("RoleEnum")
        .description("Enum for permission roles.");
}

enum class TypeEnum { USER, GROUP, DOMAIN, ANYONE };
constexpr auto describe_enum(TypeEnum) {
    return model::enumeration<TypeEnum>(model::value(TypeEnum::USER, "user"), model::value(TypeEnum::GROUP, "group"),
                                        model::value(TypeEnum::DOMAIN, "domain"),
                                        model::value(TypeEnum::ANYONE, "anyone"))
        .name("TypeEnum")
        .description("Enum for permission types.");
}

// Readers take a member's Drive value with model::enum_text ("fileOrganizer").

// Base class for permission requests: the fields every permission body includes, right
// after response_fields where the body has it. Not a record by itself.
struct BasePermissionRequest {
    std::string file_id;
    std::optional<bool> supports_all_drives;
    std::optional<bool> use_domain_admin_access;
};

// The shared fields, then the body's own, behind BaseRequestModel's response_fields.
template <class... Own>
constexpr auto permission_fields(Own... own) {
    return model::fields<handler::BaseRequestModel>(
        model::field(&BasePermissionRequest::file_id, "file_id"),
        model::field(&BasePermissionRequest::supports_all_drives, "supports_all_drives"),
        model::field(&BasePermissionRequest::use_domain_admin_access, "use_domain_admin_access"), own...);
}

struct CreatePermissionRequest : BasePermissionRequest, handler::BaseRequestModel {
    RoleEnum role = RoleEnum::READER;
    TypeEnum type = TypeEnum::USER;
    std::optional<std::string> email_address;
    std::optional<std::string> expiration_time;
    std::optional<bool> allow_file_discovery;
    std::optional<std::string> view;
    std::optional<std::string> email_message;
    std::optional<bool> move_to_new_owners_root;
    std::optional<bool> send_notification_email;
    std::optional<bool> transfer_ownership;

    static constexpr const char* model_name = "CreatePermissionRequest";
    static constexpr const char* model_description = "Create permission request model.";
    static constexpr auto fields = permission_fields(
        model::field(&CreatePermissionRequest::role, "role")
            .description("The role of the permission."
                         "             example: reader | commenter | writer | organizer | fileOrganizer | owner"),
        model::field(&CreatePermissionRequest::type, "type")
            .description("The type of the permission. example: user | group | domain | anyone"),
        model::field(&CreatePermissionRequest::email_address, "email_address")
            .description("The email address of the user or group to which this permission refers."),
        model::field(&CreatePermissionRequest::expiration_time, "expiration_time")
            .description("The time at which this permission will expire (RFC 3339 date-time)."
                         "             Expiration times have the following restrictions:"
                         "             - They can only be set on user and group permissions"
                         "             - The time must be in the future"
                         "             - The time cannot be more than a year in the future"),
        model::field(&CreatePermissionRequest::allow_file_discovery, "allow_file_discovery")
            .description("Whether the permission allows the file to be discovered through search."
                         "             This is only applicable for permissions of type `domain` or `anyone`."),
        model::field(&CreatePermissionRequest::view, "view")
            .description("Indicates the view for this permission."
                         "             Only populated for permissions that belong to a view."
                         "             published and metadata are the only supported values."
                         "             - published: The permission's role is published_reader."
                         "             - metadata: The item is only visible to the metadata view because the item has"
                         " limited access and the scope has at least read access to the parent."
                         "             Note: The metadata view is currently only supported on folders."),
        model::field(&CreatePermissionRequest::email_message, "email_message")
            .description("A plain text custom message to include in the notification email."),
        model::field(&CreatePermissionRequest::move_to_new_owners_root, "move_to_new_owners_root")
            .description("This parameter will only take effect if the item is not in a shared drive and the request"
                         " is attempting to transfer the ownership of the item."
                         "             If set to `true`, the item will be moved to the new owner's My Drive root"
                         " folder and all prior parents removed."
                         "             If set to `false`, parents are not changed."),
        model::field(&CreatePermissionRequest::send_notification_email, "send_notification_email")
            .description("Whether to send a notification email when sharing to users or groups."
                         "             This defaults to true for users and groups, and is not allowed for other"
                         " requests."
                         "             It must not be disabled for ownership transfers."),
        model::field(&CreatePermissionRequest::transfer_ownership, "transfer_ownership")
            .description("Whether to transfer ownership to the specified user and downgrade the current owner to a"
                         " writer."
                         "             This parameter is required as an acknowledgement of the side effect."));

    // "Validate date format.": a bad expiration_time fails with "Invalid date format for
    // expiration_time: Date must be in RFC 3339 format"; absent and "" pass; the text stays.
    static void validate_model(CreatePermissionRequest& request) { validate_dates(request); }
    static void validate_dates(const CreatePermissionRequest& request) {
        google::requests::validate_date_member("expiration_time", request.expiration_time);
    }
};

struct ListPermissionRequest : BasePermissionRequest, handler::BaseRequestModel {
    std::optional<std::string> include_permissions_for_view;
    std::optional<int> page_size;  // no bounds: Drive judges the size
    std::optional<std::string> page_token;

    static constexpr const char* model_name = "ListPermissionRequest";
    static constexpr const char* model_description = "List permission request model.";
    static constexpr auto fields = permission_fields(
        model::field(&ListPermissionRequest::include_permissions_for_view, "include_permissions_for_view")
            .description("Specifies which additional view's permissions to include in the response."
                         "             Only 'published' is supported."),
        model::field(&ListPermissionRequest::page_size, "page_size")
            .description("The maximum number of permissions to return per page."
                         "             When not set for files in a shared drive, at most 100 results will be returned."
                         "             When not set for files that are not in a shared drive, the entire list will be"
                         " returned."),
        model::field(&ListPermissionRequest::page_token, "page_token")
            .description("The token for continuing a previous list request on the next page."
                         "             This should be set to the value of 'nextPageToken' from the previous response."));
};

struct GetPermissionRequest : BasePermissionRequest, handler::BaseRequestModel {
    std::string permission_id;

    static constexpr const char* model_name = "GetPermissionRequest";
    static constexpr const char* model_description = "Get permission request model.";
    static constexpr auto fields = permission_fields(
        model::field(&GetPermissionRequest::permission_id, "permission_id")
            .description("The ID of the permission to retrieve."));
};

struct UpdatePermissionRequest : BasePermissionRequest, handler::BaseRequestModel {
    std::string permission_id;
    std::optional<RoleEnum> role;
    std::optional<std::string> expiration_time;
    std::optional<bool> remove_expiration;
    std::optional<bool> transfer_ownership;
    std::optional<bool> enforce_expensive_access;

    static constexpr const char* model_name = "UpdatePermissionRequest";
    static constexpr const char* model_description = "Update permission request model.";
    static constexpr auto fields = permission_fields(
        model::field(&UpdatePermissionRequest::permission_id, "permission_id")
            .description("The ID of the permission to update."),
        model::field(&UpdatePermissionRequest::role, "role")
            .description("The role granted by this permission."
                         "             While new values may be supported in the future, the following are currently"
                         " allowed:"
                         "             - owner"
                         "             - organizer"
                         "             - fileOrganizer"
                         "             - writer"
                         "             - commenter"
                         "             - reader"),
        model::field(&UpdatePermissionRequest::expiration_time, "expiration_time")
            .description("The time at which this permission will expire (RFC 3339 date-time)."
                         "             Expiration times have the following restrictions:"
                         "             - They can only be set on user and group permissions"
                         "             - The time must be in the future"
                         "             - The time cannot be more than a year in the future"),
        model::field(&UpdatePermissionRequest::remove_expiration, "remove_expiration")
            .description("Indicates whether to remove the expiration time of the permission."),
        model::field(&UpdatePermissionRequest::transfer_ownership, "transfer_ownership")
            .description("Indicates whether to transfer ownership to the specified user and downgrade the current"
                         " owner to a writer."
                         "             This parameter is required as an acknowledgement of the side effect."),
        model::field(&UpdatePermissionRequest::enforce_expensive_access, "enforce_expensive_access")
            .description("Indicates whether to enforce expensive access."));

    static void validate_model(UpdatePermissionRequest& request) { validate_dates(request); }
    static void validate_dates(const UpdatePermissionRequest& request) {
        google::requests::validate_date_member("expiration_time", request.expiration_time);
    }
};

// A plain record: no response_fields. file_id is declared again, with a description.
struct DeletePermissionRequest : BasePermissionRequest {
    std::string permission_id;
    std::optional<bool> enforce_expensive_access;

    static constexpr const char* model_name = "DeletePermissionRequest";
    static constexpr const char* model_description = "Delete permission request model.";
    static constexpr auto fields = model::fields(
        model::field(&BasePermissionRequest::file_id, "file_id")
            .description("The ID of the file to which the permission belongs."),
        model::field(&BasePermissionRequest::supports_all_drives, "supports_all_drives"),
        model::field(&BasePermissionRequest::use_domain_admin_access, "use_domain_admin_access"),
        model::field(&DeletePermissionRequest::permission_id, "permission_id")
            .description("The ID of the permission to delete."),
        model::field(&DeletePermissionRequest::enforce_expensive_access, "enforce_expensive_access")
            .description("Indicates whether the request should enforce expensive access rules."));
};

}  // namespace vesk_server_plugins::google_drive::requests
