#include "vesk_server_plugins/google_drive/helper/create_file.hpp"

#include <memory>

#include "vesk_server_plugins/google_drive/helper/drive_params.hpp"

namespace vesk_server_plugins::google_drive::helper {
namespace {

constexpr const char* kFolderMimeType = "application/vnd.google-apps.folder";

void add_parent_and_description(vesk_core::Json& body, const std::optional<std::string>& parent_folder_id,
                                const std::optional<std::string>& description) {
    if (given(parent_folder_id)) body["parents"] = vesk_core::Json::array({*parent_folder_id});
    if (given(description)) body["description"] = *description;
}

}  // namespace

services::MediaBody media_body_of(const handler::InputFile& file, bool resumable) {
    services::MediaBody media;
    media.content = file.file() ? file.file() : std::make_shared<const std::string>();
    if (auto type = file.content_type(); type && !type->empty()) media.mime_type = std::move(*type);
    media.resumable = resumable;
    return media;
}

vesk_core::Json create_file(const requests::CreateFileRequest& request,
                            const services::GoogleDriveFileService& service) {
    vesk_core::Json body = vesk_core::Json::object();
    // A part without a file name leaves the name to Drive ("Untitled") rather than
    // sending a null name.
    if (request.file.filename()) body["name"] = *request.file.filename();
    add_parent_and_description(body, request.parent_folder_id, request.description);

    vesk_core::Json params = vesk_core::Json::object();
    params["body"] = std::move(body);
    params["supportsAllDrives"] = param(request.supports_all_drives);
    params["keepRevisionForever"] = param(request.keep_revision_forever);
    params["ocrLanguage"] = param(request.ocr_language);
    params["useContentAsIndexableText"] = param(request.use_content_as_indexable_text);
    params["ignoreDefaultVisibility"] = param(request.ignore_default_visibility);
    ask_for_whole_file(params, request);
    return service.create_file(params, media_body_of(request.file, request.resumeable.value_or(false)));
}

vesk_core::Json create_folder(const requests::CreateFolderRequest& request,
                              const services::GoogleDriveFileService& service) {
    vesk_core::Json body = vesk_core::Json::object();
    body["name"] = request.name;
    body["mimeType"] = kFolderMimeType;
    add_parent_and_description(body, request.parent_folder_id, request.description);

    vesk_core::Json params = vesk_core::Json::object();
    params["body"] = std::move(body);
    params["supportsAllDrives"] = param(request.supports_all_drives);
    ask_for_whole_file(params, request);
    return service.create_file(params);
}

}  // namespace vesk_server_plugins::google_drive::helper
