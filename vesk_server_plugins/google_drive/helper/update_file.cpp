#include "vesk_server_plugins/google_drive/helper/update_file.hpp"

#include "vesk_server_plugins/google_drive/helper/create_file.hpp"
#include "vesk_server_plugins/google/oauth/path_ids.hpp"
#include "vesk_server_plugins/google_drive/helper/drive_params.hpp"

namespace vesk_server_plugins::google_drive::helper {
namespace {

vesk_core::Json update_body(const std::optional<std::string>& name, const std::optional<std::string>& description) {
    vesk_core::Json body = vesk_core::Json::object();
    if (given(name)) body["name"] = *name;
    if (given(description)) body["description"] = *description;
    return body.empty() ? vesk_core::Json() : body;
}

// The parameters of both updates that name the item, its new metadata and its moves.
template <class Request>
vesk_core::Json update_params(const Request& request) {
    vesk_core::Json params = vesk_core::Json::object();
    params["fileId"] = google::oauth::caller_path_id("id", request.id);
    params["body"] = update_body(request.name, request.description);
    params["addParents"] = param(request.add_parents);
    params["removeParents"] = param(request.remove_parents);
    return params;
}

}  // namespace

vesk_core::Json update_file(const requests::UpdateFileRequest& request,
                            const services::GoogleDriveFileService& service) {
    vesk_core::Json params = update_params(request);
    params["keepRevisionForever"] = param(request.keep_revision_forever);
    params["ocrLanguage"] = param(request.ocr_language);
    params["useContentAsIndexableText"] = param(request.use_content_as_indexable_text);
    params["supportsAllDrives"] = param(request.supports_all_drives);
    ask_for_whole_file(params, request);
    std::optional<services::MediaBody> media;
    if (request.file) media = media_body_of(*request.file, request.resumable.value_or(false));
    return service.update_file(params, media);
}

vesk_core::Json update_folder(const requests::UpdateFolderRequest& request,
                              const services::GoogleDriveFileService& service) {
    vesk_core::Json params = update_params(request);
    params["supportsAllDrives"] = param(request.supports_all_drives);
    ask_for_whole_file(params, request);
    return service.update_file(params);
}

}  // namespace vesk_server_plugins::google_drive::helper
