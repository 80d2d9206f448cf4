#pragma once
// The body of POST /download_file. A plain record: no response_fields (the answer is
// the file itself, never an envelope to filter).
#include <optional>
#include <string>

#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::google_drive::requests {

struct DownloadFileRequest {
    std::string id;
    std::optional<std::string> export_format;
    std::optional<std::string> revision_id;
    std::optional<bool> acknowledge_abuse;
    std::optional<bool> supports_all_drives;

    static constexpr const char* model_name = "DownloadFileRequest";
    static constexpr const char* model_description = "Download file request model.";
    static constexpr auto fields = handler::model::fields(
        handler::model::field(&DownloadFileRequest::id, "id").description("ID of the file to download."),
        handler::model::field(&DownloadFileRequest::export_format, "export_format")
            .description("File export format as a filename extension (without dot `.`)."
                         "             e.g., `pdf`, `md`, `rdt`, etc."),
        handler::model::field(&DownloadFileRequest::revision_id, "revision_id")
            .description("The revision ID of the file to download."
                         "             This field can only be set when downloading blob files, Google Docs, and"
                         " Google Sheets."
                         "             Returns `INVALID_ARGUMENT` if downloading a specific revision on the file is"
                         " unsupported."),
        handler::model::field(&DownloadFileRequest::acknowledge_abuse, "acknowledge_abuse")
            .description("Whether the user is acknowledging the risk of downloading known malware or other abusive"
                         " files."
                         "             This is only applicable when the `alt` parameter is set to `media` and the"
                         " user is the owner of the file or an organizer of the shared drive in which the file"
                         " resides."),
        handler::model::field(&DownloadFileRequest::supports_all_drives, "supports_all_drives")
            .description("Indicates whether the requesting application supports both My Drives and shared drives."));
};

}  // namespace vesk_server_plugins::google_drive::requests
