#include "vesk_server_plugins/google_drive/routes/download.hpp"

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/http/response.hpp"
#include "vesk_server_plugins/common/file_answer.hpp"
#include "vesk_server_plugins/google_drive/helper/download_file.hpp"
#include "vesk_server_plugins/google_drive/routes/route_doc.hpp"
#include "vesk_server_plugins/handler/decorators.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::google_drive::routes {
namespace {

using vesk_core::http::Response;
using vesk_core::http::StreamWriter;

Response download_answer(const helper::DownloadResult& result) {
    const helper::DownloadContent content = result.content;
    return common::file_answer(result.mimetype, result.filename, result.size,
                               [content](const StreamWriter& write) { content.write_to(write); });
}

}  // namespace

std::uint64_t download_max_export_bytes(const std::shared_ptr<const vesk_core::ConfigService>& config) {
    if (!config) return helper::kDefaultMaxHeldDownloadBytes;
    return config->get_bytes_in_range(kMaxExportBytesKey, helper::kDefaultMaxHeldDownloadBytes, 1, 1LL << 40);
}

std::pair<std::map<std::string, std::string>, int> GoogleDriveDownloadRoutes::prepare_download_response_metadata(
    const std::string& file_name, std::uint64_t file_size) {
    return common::prepare_download_response_metadata(file_name, file_size);
}

GoogleDriveDownloadRoutes::GoogleDriveDownloadRoutes(handler::Router& router,
                                                     google::routes::GetAuthScheme get_auth_scheme,
                                                     const std::shared_ptr<const vesk_core::ConfigService>& config) {
    const std::uint64_t max_export_bytes = download_max_export_bytes(config);
    auto download = router.post("/download_file")(handler::route(
        "download_file",
        drive_route_doc("Download a file from Google Drive.", {DocParameter::Request, DocParameter::HttpHeaders}),
        [get_auth_scheme, max_export_bytes](const requests::DownloadFileRequest& request,
                                            const handler::ExposedDefaultHeaders& http_headers) {
            const auto credentials = get_auth_scheme(http_headers);
            const services::GoogleDriveFileService file_service(*credentials);
            const services::GoogleDriveDownloadService download_service(*credentials);
            return handler::HandlerResult::response(download_answer(
                helper::download_file(request, file_service, download_service, max_export_bytes)));
        },
        {"request", "http_headers"}));
    handler::exclude_from_mcp(download);
}

}  // namespace vesk_server_plugins::google_drive::routes
