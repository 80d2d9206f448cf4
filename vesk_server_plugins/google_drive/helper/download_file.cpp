#include "vesk_server_plugins/google_drive/helper/download_file.hpp"

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/google/oauth/path_ids.hpp"
#include "vesk_server_plugins/google_drive/helper/drive_params.hpp"

namespace vesk_server_plugins::google_drive::helper {
namespace {

using vesk_core::Json;
using vesk_core::http_client::HttpStream;

constexpr std::string_view kWorkspaceTypePrefix = "application/vnd.google-apps.";
constexpr const char* kDownloadOctetStream = "application/octet-stream";

vesk_core::VeskException download_too_large(std::uint64_t limit) {
    return vesk_core::VeskException(
        "Google Drive's content is larger than the " + std::to_string(limit) + " bytes a download may hold.", 502);
}

// The whole body of an answer, refused as soon as it passes the limit.
std::string hold_whole(HttpStream& stream, std::uint64_t limit) {
    if (const auto length = stream.content_length(); length && *length > limit) throw download_too_large(limit);
    std::string out;
    for (auto piece = stream.next(); !piece.empty(); piece = stream.next()) {
        if (out.size() + piece.size() > limit) throw download_too_large(limit);
        out.append(piece);
    }
    return out;
}

// Drive's answer as the content: passed through at its announced length, or held.
void take_drive_content(DownloadResult& result, HttpStream stream, std::uint64_t limit) {
    if (const auto length = stream.content_length(); length && *length > 0) {
        result.size = *length;
        result.content = DownloadContent::streamed(std::move(stream));
        return;
    }
    std::string bytes = hold_whole(stream, limit);
    result.size = bytes.size();
    result.content = DownloadContent::held(std::move(bytes));
}

std::string metadata_text(const Json& metadata, const char* name, const char* fallback) {
    const auto it = metadata.find(name);
    return it != metadata.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

}  // namespace

const std::map<std::string, std::string> GOOGLE_WORKSPACE_FILE_MIMETYPE_EXTENSION = {
    {"application/vnd.google-apps.document", "docx"},
    {"application/vnd.google-apps.spreadsheet", "xlsx"},
    {"application/vnd.google-apps.presentation", "pptx"},
    {"application/vnd.google-apps.drawing", "png"},
    {"application/vnd.google-apps.script", "json"},
};

const std::map<std::string, std::string> EXPORT_EXTENSION_MIMETYPE = {
    {"pdf", "application/pdf"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"html", "text/html"},
    {"txt", "text/plain"},
    {"rtf", "application/rtf"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"csv", "text/csv"},
    {"zip", "application/zip"},
    {"png", "image/png"},
    {"jpeg", "image/jpeg"},
    {"svg", "image/svg+xml"},
    {"json", "application/json"},
    {"epub", "application/epub+zip"},
    {"md", "text/markdown"},
};

DownloadContent DownloadContent::held(std::string bytes) {
    DownloadContent content;
    content.bytes_ = std::make_shared<const std::string>(std::move(bytes));
    return content;
}

DownloadContent DownloadContent::streamed(HttpStream stream) {
    DownloadContent content;
    content.stream_ = std::make_shared<HttpStream>(std::move(stream));
    return content;
}

bool DownloadContent::write_to(const Writer& write) const {
    if (bytes_) return bytes_->empty() || write(*bytes_);
    if (!stream_) return true;
    for (auto piece = stream_->next(); !piece.empty(); piece = stream_->next()) {
        if (!write(piece)) return false;
    }
    return true;
}

bool is_google_workspace_file(const std::string& mime_type) { return mime_type.starts_with(kWorkspaceTypePrefix); }

std::string get_default_export_format(const std::string& mime_type) {
    const auto it = GOOGLE_WORKSPACE_FILE_MIMETYPE_EXTENSION.find(mime_type);
    return it == GOOGLE_WORKSPACE_FILE_MIMETYPE_EXTENSION.end() ? "pdf" : it->second;
}

std::string get_export_mime_type(const std::string& export_format) {
    const auto it = EXPORT_EXTENSION_MIMETYPE.find(export_format);
    return it == EXPORT_EXTENSION_MIMETYPE.end() ? "application/pdf" : it->second;
}

std::string change_filename_extension(const std::string& filename, const std::string& extension) {
    const auto last_dot = filename.rfind('.');
    const std::string stem = last_dot == std::string::npos ? filename : filename.substr(0, last_dot);
    return stem + "." + extension;
}

DownloadResult download_file(const requests::DownloadFileRequest& request,
                             const services::GoogleDriveFileService& file_service,
                             const services::GoogleDriveDownloadService& download_service,
                             std::uint64_t max_held_bytes) {
    // Both ids are judged before the first call.
    if (given(request.revision_id)) google::oauth::caller_path_id("revision_id", *request.revision_id);
    Json meta_params = Json::object();
    meta_params["fileId"] = google::oauth::caller_path_id("id", request.id);
    meta_params["fields"] = "id,name,mimeType,size";
    meta_params["supportsAllDrives"] = param(request.supports_all_drives);
    const Json metadata = file_service.get_file(meta_params);

    const std::string drive_type = metadata_text(metadata, "mimeType", "");
    DownloadResult result;
    result.filename = metadata_text(metadata, "name", "file");
    result.mimetype = metadata_text(metadata, "mimeType", kDownloadOctetStream);

    if (is_google_workspace_file(drive_type) && !given(request.revision_id)) {
        const std::string extension =
            given(request.export_format) ? *request.export_format : get_default_export_format(drive_type);
        const std::string export_type = get_export_mime_type(extension);
        result.filename = change_filename_extension(result.filename, extension);
        result.mimetype = export_type;
        Json params = Json::object();
        params["fileId"] = request.id;
        params["mimeType"] = export_type;
        params["supportsAllDrives"] = param(request.supports_all_drives);
        auto stream = download_service.open_export(params);
        std::string bytes = hold_whole(stream, max_held_bytes);
        result.size = bytes.size();
        result.content = DownloadContent::held(std::move(bytes));
    } else if (given(request.revision_id)) {
        result.mimetype = kDownloadOctetStream;
        Json params = Json::object();
        params["fileId"] = request.id;
        params["revisionId"] = *request.revision_id;
        params["acknowledgeAbuse"] = param(request.acknowledge_abuse);
        take_drive_content(result, download_service.open_revision_media(params), max_held_bytes);
    } else {
        Json params = Json::object();
        params["fileId"] = request.id;
        params["acknowledgeAbuse"] = param(request.acknowledge_abuse);
        params["supportsAllDrives"] = param(request.supports_all_drives);
        take_drive_content(result, download_service.open_file_media(params), max_held_bytes);
    }
    return result;
}

}  // namespace vesk_server_plugins::google_drive::helper
