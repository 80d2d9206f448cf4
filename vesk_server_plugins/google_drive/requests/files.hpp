#pragma once
// The bodies of the Drive file routes. Each field carries the Drive v3 files parameter
// of its name in camel case, except `query` (q), `id` (fileId), `parent_folder_id` (the
// new file's parents), `file` (the content) and `resumeable` / `resumable` (the upload
// mode: the create body spells it with an "e", the update body without, and a form
// field of the other spelling is ignored). Optional fields default to null, never to
// false, 0 or "". The two upload bodies hold an InputFile and are read from a
// multipart form; the others from a JSON object.
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/common/callback_url.hpp"
#include "vesk_server_plugins/handler/input.hpp"
#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::google_drive::requests {

namespace model = handler::model;

inline constexpr const char* OCR_LANGUAGE_DESCRIPTION =
    "A language hint for OCR processing during image import (ISO 639-1 code).";
inline constexpr const char* KEEP_REVISION_FOREVER_DESCRIPTION =
    "Whether to set the 'keepForever' field in the new head revision."
    "             This is only applicable to files with binary content in Google Drive."
    "             Only 200 revisions for the file can be kept forever."
    "             If the limit is reached, try deleting pinned revisions.";
inline constexpr const char* PERMISSIONS_FOR_SUPPORT_ALL_DRIVES =
    "Indicates whether the requesting application supports both My Drives and shared drives.";
inline constexpr const char* PERMISSIONS_FOR_VIEW_DESCRIPTION =
    "Specifies which additional view's permissions to include in the response."
    "             Only 'published' is supported.";
inline constexpr const char* PERMISSIONS_FOR_INCLUDE_LABELS =
    "A comma-separated list of IDs of labels to include in the `labelInfo` part of the response.";

enum class CorporaEnum { USER, DOMAIN, DRIVE, ALL_DRIVES };
constexpr auto describe_enum(CorporaEnum) {
    return model::enumeration<CorporaEnum>(model::value(CorporaEnum::USER, "user"),
                                           model::value(CorporaEnum::DOMAIN, "domain"),
                                           model::value(CorporaEnum::DRIVE, "drive"),
                                           model::value(CorporaEnum::ALL_DRIVES, "allDrives"))
        .name("CorporaEnum")
        .description("Enum for corpora.");
}
// Readers take a member's Drive value with model::enum_text ("allDrives").

struct SearchFileRequest : handler::BaseRequestModel {
    std::optional<int> page_size;
    std::optional<std::string> page_token;
    std::optional<std::string> query;
    std::optional<std::string> order_by;
    std::optional<CorporaEnum> corpora;
    std::optional<std::string> drive_id;
    std::optional<bool> include_items_from_all_drives;
    std::optional<std::string> spaces;
    std::optional<bool> supports_all_drives;
    std::optional<std::string> include_permissions_for_view;
    std::optional<std::string> include_labels;

    static constexpr const char* model_name = "SearchFileRequest";
    static constexpr const char* model_description = "Search file request model.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&SearchFileRequest::page_size, "page_size").default_value(30).ge(1).le(100)
            .description("The maximum number of files to return per page."
                         "             Partial or empty result pages are possible even before the end of the files list"
                         " has been reached."
                         "             Default value is 30."
                         "             Maximum value is 100."),
        model::field(&SearchFileRequest::page_token, "page_token")
            .description("The token for continuing a previous list request on the next page."
                         "             This should be set to the value of 'nextPageToken' from the previous response."),
        model::field(&SearchFileRequest::query, "query")
            .description("A query for filtering the file results."
                         "             See the \"Search for files & folders\" guide for supported syntax."
                         "             Docs: https://developers.google.com/drive/api/guides/search-files"),
        model::field(&SearchFileRequest::order_by, "order_by")
            .description("A comma-separated list of sort keys. Valid keys are:"
                         "             * `createdTime`: When the file was created."
                         "             * `folder`: The folder ID. This field is sorted using alphabetical ordering."
                         "             * `modifiedByMeTime`: The last time the file was modified by the user."
                         "             * `modifiedTime`: The last time the file was modified by anyone."
                         "             * `name`: The name of the file. This field is sorted using alphabetical ordering,"
                         " so 1, 12, 2, 22."
                         "             * `name_natural`: The name of the file. This field is sorted using natural sort"
                         " ordering, so 1, 2, 12, 22."
                         "             * `quotaBytesUsed`: The number of storage quota bytes used by the file."
                         "             * `recency`: The most recent timestamp from the file's date-time fields."
                         "             * `sharedWithMeTime`: When the file was shared with the user, if applicable."
                         "             * `starred`: Whether the user has starred the file."
                         "             * `viewedByMeTime`: The last time the file was viewed by the user."
                         "             Each key sorts ascending by default, but can be reversed with the 'desc' modifier."
                         "             Example usage: `?orderBy=folder,modifiedTime desc,name`."),
        model::field(&SearchFileRequest::corpora, "corpora")
            .description("Bodies of items (files/documents) to which the query applies."
                         "             Supported bodies are 'user', 'domain', 'drive', and 'allDrives'."
                         "             Prefer 'user' or 'drive' to 'allDrives' for efficiency."
                         "             By default, corpora is set to 'user'."
                         "             However, this can change depending on the filter set through the 'q' parameter."),
        model::field(&SearchFileRequest::drive_id, "drive_id")
            .description("ID of the shared drive to search."),
        model::field(&SearchFileRequest::include_items_from_all_drives, "include_items_from_all_drives")
            .description("Whether both My Drive and shared drive items should be included in results."),
        model::field(&SearchFileRequest::spaces, "spaces")
            .description("A comma-separated list of spaces to query within the corpora."
                         "         Supported values are 'drive' and 'appDataFolder'."),
        model::field(&SearchFileRequest::supports_all_drives, "supports_all_drives")
            .description("Whether the requesting application supports both My Drives and shared drives."),
        model::field(&SearchFileRequest::include_permissions_for_view, "include_permissions_for_view").description(PERMISSIONS_FOR_VIEW_DESCRIPTION),
        model::field(&SearchFileRequest::include_labels, "include_labels").description(PERMISSIONS_FOR_INCLUDE_LABELS));
};

struct GetFileRequest : handler::BaseRequestModel {
    std::string id;
    std::optional<bool> supports_all_drives;
    std::optional<std::string> include_permissions_for_view;
    std::optional<std::string> include_labels;

    static constexpr const char* model_name = "GetFileRequest";
    static constexpr const char* model_description = "Get file request model.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&GetFileRequest::id, "id")
            .description("ID of the file to retrieve."),
        model::field(&GetFileRequest::supports_all_drives, "supports_all_drives")
            .description("Whether the requesting application supports both My Drives and shared drives."),
        model::field(&GetFileRequest::include_permissions_for_view, "include_permissions_for_view").description(PERMISSIONS_FOR_VIEW_DESCRIPTION),
        model::field(&GetFileRequest::include_labels, "include_labels").description(PERMISSIONS_FOR_INCLUDE_LABELS));
};

// Its file's name becomes the new file's name; it has no name field of its own.
struct CreateFileRequest : handler::BaseRequestModel {
    handler::InputFile file;
    std::optional<bool> resumeable;
    std::optional<std::string> parent_folder_id;
    std::optional<std::string> description;
    std::optional<bool> use_content_as_indexable_text;
    std::optional<bool> ignore_default_visibility;
    std::optional<bool> keep_revision_forever;
    std::optional<std::string> ocr_language;
    std::optional<bool> supports_all_drives;
    std::optional<std::string> include_permissions_for_view;
    std::optional<std::string> include_labels;

    static constexpr const char* model_name = "CreateFileRequest";
    static constexpr const char* model_description = "Create file request model from multipart/form-data.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&CreateFileRequest::file, "file")
            .description("The file to upload."),
        model::field(&CreateFileRequest::resumeable, "resumeable")
            .description("Indicates whether to use a resumable upload for the file."),
        model::field(&CreateFileRequest::parent_folder_id, "parent_folder_id")
            .description("The ID of the parent folder containing the file."
                         "             A file can only have one parent folder; specifying multiple parents isn't"
                         " supported."
                         "             If not specified as part of a create request, the file is placed directly in the"
                         " user's My Drive folder."
                         "             If not specified as part of a copy request, the file inherits any discoverable"
                         " parent of the source file."
                         "             Update requests must use the `addParents` and `removeParents` parameters to modify"
                         " the parents list."),
        model::field(&CreateFileRequest::description, "description")
            .description("A description of the file."),
        model::field(&CreateFileRequest::use_content_as_indexable_text, "use_content_as_indexable_text")
            .description("Indicates whether to use the content of the file as indexable text."),
        model::field(&CreateFileRequest::ignore_default_visibility, "ignore_default_visibility")
            .description("Indicates whether to ignore the domain's default visibility settings for the created file."
                         "             Domain administrators can choose to make all uploaded files visible to the domain"
                         " by default;"
                         "             this parameter bypasses that behavior for the request."
                         "             Permissions are still inherited from parent folders."),
        model::field(&CreateFileRequest::keep_revision_forever, "keep_revision_forever").description(KEEP_REVISION_FOREVER_DESCRIPTION),
        model::field(&CreateFileRequest::ocr_language, "ocr_language").description(OCR_LANGUAGE_DESCRIPTION),
        model::field(&CreateFileRequest::supports_all_drives, "supports_all_drives").description(PERMISSIONS_FOR_SUPPORT_ALL_DRIVES),
        model::field(&CreateFileRequest::include_permissions_for_view, "include_permissions_for_view").description(PERMISSIONS_FOR_VIEW_DESCRIPTION),
        model::field(&CreateFileRequest::include_labels, "include_labels").description(PERMISSIONS_FOR_INCLUDE_LABELS));
};

struct CreateFolderRequest : handler::BaseRequestModel {
    std::string name;
    std::optional<std::string> parent_folder_id;
    std::optional<std::string> description;
    std::optional<bool> supports_all_drives;
    std::optional<std::string> include_permissions_for_view;
    std::optional<std::string> include_labels;

    static constexpr const char* model_name = "CreateFolderRequest";
    static constexpr const char* model_description = "Create folder request model.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&CreateFolderRequest::name, "name")
            .description("The name of the folder."),
        model::field(&CreateFolderRequest::parent_folder_id, "parent_folder_id")
            .description("The ID of the parent folder containing the folder."),
        model::field(&CreateFolderRequest::description, "description")
            .description("A description of the folder."),
        model::field(&CreateFolderRequest::supports_all_drives, "supports_all_drives").description(PERMISSIONS_FOR_SUPPORT_ALL_DRIVES),
        model::field(&CreateFolderRequest::include_permissions_for_view, "include_permissions_for_view").description(PERMISSIONS_FOR_VIEW_DESCRIPTION),
        model::field(&CreateFolderRequest::include_labels, "include_labels")
            .description("A comma-separated list of IDs of labels to include in the labelInfo part of the response."));
};

// The Docs plug-in builds one from `id` and `file` alone.
struct UpdateFileRequest : handler::BaseRequestModel {
    std::string id;
    std::optional<handler::InputFile> file;
    std::optional<bool> resumable;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> add_parents;
    std::optional<std::string> remove_parents;
    std::optional<bool> keep_revision_forever;
    std::optional<std::string> ocr_language;
    std::optional<bool> use_content_as_indexable_text;
    std::optional<bool> supports_all_drives;
    std::optional<std::string> include_permissions_for_view;
    std::optional<std::string> include_labels;

    static constexpr const char* model_name = "UpdateFileRequest";
    static constexpr const char* model_description = "Update file request model from multipart/form-data.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&UpdateFileRequest::id, "id")
            .description("The ID of the file to update."),
        model::field(&UpdateFileRequest::file, "file")
            .description("The file to upload. This new file will replace its previous content."),
        model::field(&UpdateFileRequest::resumable, "resumable")
            .description("Indicates whether to use a resumable upload for the file."),
        model::field(&UpdateFileRequest::name, "name")
            .description("The new name for the file."),
        model::field(&UpdateFileRequest::description, "description")
            .description("The new description for the file."),
        model::field(&UpdateFileRequest::add_parents, "add_parents")
            .description("A comma-separated list of parent IDs to add."),
        model::field(&UpdateFileRequest::remove_parents, "remove_parents")
            .description("A comma-separated list of parent IDs to remove."),
        model::field(&UpdateFileRequest::keep_revision_forever, "keep_revision_forever").description(KEEP_REVISION_FOREVER_DESCRIPTION),
        model::field(&UpdateFileRequest::ocr_language, "ocr_language").description(OCR_LANGUAGE_DESCRIPTION),
        model::field(&UpdateFileRequest::use_content_as_indexable_text, "use_content_as_indexable_text")
            .description("Indicates whether to use the content of the file as indexable text."),
        model::field(&UpdateFileRequest::supports_all_drives, "supports_all_drives").description(PERMISSIONS_FOR_SUPPORT_ALL_DRIVES),
        model::field(&UpdateFileRequest::include_permissions_for_view, "include_permissions_for_view").description(PERMISSIONS_FOR_VIEW_DESCRIPTION),
        model::field(&UpdateFileRequest::include_labels, "include_labels").description(PERMISSIONS_FOR_INCLUDE_LABELS));
};

struct UpdateFolderRequest : handler::BaseRequestModel {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> add_parents;
    std::optional<std::string> remove_parents;
    std::optional<bool> supports_all_drives;
    std::optional<std::string> include_permissions_for_view;
    std::optional<std::string> include_labels;

    static constexpr const char* model_name = "UpdateFolderRequest";
    static constexpr const char* model_description = "Update folder request model.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&UpdateFolderRequest::id, "id")
            .description("The ID of the folder to update."),
        model::field(&UpdateFolderRequest::name, "name")
            .description("The new name for the folder."),
        model::field(&UpdateFolderRequest::description, "description")
            .description("The new description for the folder."),
        model::field(&UpdateFolderRequest::add_parents, "add_parents")
            .description("A comma-separated list of parent IDs to add."),
        model::field(&UpdateFolderRequest::remove_parents, "remove_parents")
            .description("A comma-separated list of parent IDs to remove."),
        model::field(&UpdateFolderRequest::supports_all_drives, "supports_all_drives").description(PERMISSIONS_FOR_SUPPORT_ALL_DRIVES),
        model::field(&UpdateFolderRequest::include_permissions_for_view, "include_permissions_for_view").description(PERMISSIONS_FOR_VIEW_DESCRIPTION),
        model::field(&UpdateFolderRequest::include_labels, "include_labels").description(PERMISSIONS_FOR_INCLUDE_LABELS));
};

// A plain record: no response_fields, so a delete's answer is never filtered.
struct DeleteFileRequest {
    std::string id;
    std::optional<bool> supports_all_drives;

    static constexpr const char* model_name = "DeleteFileRequest";
    static constexpr const char* model_description = "Delete file request model.";
    static constexpr auto fields = model::fields(
        model::field(&DeleteFileRequest::id, "id")
            .description("The ID of the file to delete."),
        model::field(&DeleteFileRequest::supports_all_drives, "supports_all_drives").description(PERMISSIONS_FOR_SUPPORT_ALL_DRIVES));
};

struct CopyFileRequest : handler::BaseRequestModel {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> parent_folder_id;
    std::optional<bool> keep_revision_forever;
    std::optional<bool> ignore_default_visibility;
    std::optional<std::string> ocr_language;
    std::optional<bool> supports_all_drives;
    std::optional<std::string> include_permissions_for_view;
    std::optional<std::string> include_labels;

    static constexpr const char* model_name = "CopyFileRequest";
    static constexpr const char* model_description = "Copy file request model.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&CopyFileRequest::id, "id")
            .description("The ID of the file to copy."),
        model::field(&CopyFileRequest::name, "name")
            .description("The name of the new file that will be copied from the source file."),
        model::field(&CopyFileRequest::description, "description")
            .description("The description of the new file that will be copied from the source file."),
        model::field(&CopyFileRequest::parent_folder_id, "parent_folder_id")
            .description("The ID of the parent folder that will be copied from the source file."),
        model::field(&CopyFileRequest::keep_revision_forever, "keep_revision_forever").description(KEEP_REVISION_FOREVER_DESCRIPTION),
        model::field(&CopyFileRequest::ignore_default_visibility, "ignore_default_visibility")
            .description("Indicates whether to ignore the domain's default visibility settings for the created file."
                         "             Domain administrators can choose to make all uploaded files visible to the domain"
                         " by default;"
                         "             this parameter bypasses that behavior for the request."
                         "             Permissions are still inherited from parent folders."),
        model::field(&CopyFileRequest::ocr_language, "ocr_language").description(OCR_LANGUAGE_DESCRIPTION),
        model::field(&CopyFileRequest::supports_all_drives, "supports_all_drives").description(PERMISSIONS_FOR_SUPPORT_ALL_DRIVES),
        model::field(&CopyFileRequest::include_permissions_for_view, "include_permissions_for_view").description(PERMISSIONS_FOR_VIEW_DESCRIPTION),
        model::field(&CopyFileRequest::include_labels, "include_labels").description(PERMISSIONS_FOR_INCLUDE_LABELS));
};

// callback_urls: absolute http or https addresses (the foundations' rule); an empty list passes.
// Their destinations are checked by the route (callback_url.hpp), with a 400.
struct GetFolderTotalFileByTypeSummaryRequest : handler::BaseRequestModel {
    std::string folder_id;
    std::optional<std::vector<std::string>> callback_urls;

    static constexpr const char* model_name = "GetFolderTotalFileByTypeSummaryRequest";
    static constexpr const char* model_description = "Get total file by type summary request model.";
    static constexpr auto fields = model::fields<handler::BaseRequestModel>(
        model::field(&GetFolderTotalFileByTypeSummaryRequest::folder_id, "folder_id")
            .description("The ID of the folder to get the summary for."),
        model::field(&GetFolderTotalFileByTypeSummaryRequest::callback_urls, "callback_urls")
            .validator(&common::validate_optional_callback_url_forms)
            .description("Optional list of URLs to be called back upon completion."));
};

}  // namespace vesk_server_plugins::google_drive::requests
