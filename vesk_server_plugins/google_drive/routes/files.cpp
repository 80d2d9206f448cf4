#include "vesk_server_plugins/google_drive/routes/files.hpp"

#include <utility>

#include "vesk_server_plugins/google/response/pagination.hpp"
#include "vesk_server_plugins/google/services/user_info.hpp"
#include "vesk_server_plugins/google_drive/helper/copy_file.hpp"
#include "vesk_server_plugins/google_drive/helper/create_file.hpp"
#include "vesk_server_plugins/google_drive/helper/delete_file.hpp"
#include "vesk_server_plugins/google_drive/helper/get_file.hpp"
#include "vesk_server_plugins/google_drive/helper/recent_files.hpp"
#include "vesk_server_plugins/google_drive/helper/search_file.hpp"
#include "vesk_server_plugins/google_drive/helper/summarize_all_files.hpp"
#include "vesk_server_plugins/google_drive/helper/summarize_folder_files.hpp"
#include "vesk_server_plugins/google_drive/helper/update_file.hpp"
#include "vesk_server_plugins/google_drive/routes/list_answer.hpp"
#include "vesk_server_plugins/google_drive/routes/route_doc.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::google_drive::routes {
namespace {

using handler::ExposedDefaultHeaders;
using handler::HandlerResult;
using services::GoogleDriveFileService;

constexpr std::initializer_list<DocParameter> kRequestAndHeaders{DocParameter::Request, DocParameter::HttpHeaders};
const std::vector<std::string> kRequestAndHeaderNames{"request", "http_headers"};

// A route whose handler builds the file wrapper for the request and calls one
// operation with the request and it.
template <class Request, class Operation>
handler::RouteHandlerPtr file_route(const char* name, const std::string& doc,
                                    const google::routes::GetAuthScheme& get_auth_scheme, Operation operation) {
    return handler::route(
        name, doc,
        [get_auth_scheme, operation](const Request& request, const ExposedDefaultHeaders& http_headers) {
            const auto credentials = get_auth_scheme(http_headers);
            const GoogleDriveFileService service(*credentials);
            return HandlerResult::value(operation(request, service));
        },
        kRequestAndHeaderNames);
}

}  // namespace

GoogleDriveFilesRoutes::GoogleDriveFilesRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme,
                                               std::shared_ptr<vesk_core::cache::CacheService> cache)
    : cache_(std::move(cache)) {
    router.post("/search_files")(handler::route(
        "search_files", drive_route_doc("Search for files in Google Drive.", kRequestAndHeaders),
        [get_auth_scheme](const requests::SearchFileRequest& request, const ExposedDefaultHeaders& http_headers) {
            const auto credentials = get_auth_scheme(http_headers);
            const GoogleDriveFileService service(*credentials);
            return list_answer(helper::search_files(request, service), "files");
        },
        kRequestAndHeaderNames));
    router.post("/get_file")(file_route<requests::GetFileRequest>(
        "get_file", drive_route_doc("Get a file from Google Drive by ID.", kRequestAndHeaders), get_auth_scheme,
        &helper::get_file));
    router.post("/create_file")(file_route<requests::CreateFileRequest>(
        "create_file", drive_route_doc("Upload a file to Google Drive.", kRequestAndHeaders, true), get_auth_scheme,
        &helper::create_file));
    router.post("/create_folder")(file_route<requests::CreateFolderRequest>(
        "create_folder", drive_route_doc("Create a folder in Google Drive.", kRequestAndHeaders), get_auth_scheme,
        &helper::create_folder));
    router.post("/update_file")(file_route<requests::UpdateFileRequest>(
        "update_file", drive_route_doc("Update a file in Google Drive.", kRequestAndHeaders, true), get_auth_scheme,
        &helper::update_file));
    router.post("/update_folder")(file_route<requests::UpdateFolderRequest>(
        "update_folder", drive_route_doc("Update a folder in Google Drive.", kRequestAndHeaders), get_auth_scheme,
        &helper::update_folder));
    router.post("/copy_file")(file_route<requests::CopyFileRequest>(
        "copy_file", drive_route_doc("Copy a file in Google Drive.", kRequestAndHeaders), get_auth_scheme,
        &helper::copy_file));
    router.post("/delete_file")(file_route<requests::DeleteFileRequest>(
        "delete_file", drive_route_doc("Delete a file or folder from Google Drive.", kRequestAndHeaders),
        get_auth_scheme, &helper::delete_file));

    // The two counts read the cache service from the handler (the group itself is gone
    // once construction ends).
    router.post("/summarize_folder_files_by_type")(handler::route(
        "summarize_folder_files_by_type",
        drive_route_doc("Summarize files by type in a folder in Google Drive.", kRequestAndHeaders),
        [get_auth_scheme, cache = cache_](const requests::GetFolderTotalFileByTypeSummaryRequest& request,
                                          const ExposedDefaultHeaders& http_headers) {
            auto credentials = get_auth_scheme(http_headers);
            return HandlerResult::value(helper::summarize_folder_total_files_by_type(request, *credentials, cache));
        },
        kRequestAndHeaderNames));
    router.post("/summarize_total_files_by_type")(handler::route(
        "summarize_total_files_by_type",
        drive_route_doc("Summarize total files by type in Google Drive.",
                        {DocParameter::HttpHeaders, DocParameter::BackgroundTasks}),
        [get_auth_scheme, cache = cache_](const ExposedDefaultHeaders& http_headers,
                                          vesk_core::http::BackgroundTasks& background_tasks) {
            const auto credentials = get_auth_scheme(http_headers);
            GoogleDriveFileService file_service(*credentials);
            google::services::GoogleUserInfoService user_info_service(*credentials);
            return HandlerResult::value(helper::summarize_total_files_by_type(
                std::move(file_service), std::move(user_info_service), cache, &background_tasks, credentials->config()));
        },
        {"http_headers", "background_tasks"}));
    // The body's only effect is its response_fields.
    router.post("/list_recent_files_from_yesterday")(handler::route(
        "recent_files", drive_route_doc("Get recent files in Google Drive.", kRequestAndHeaders),
        [get_auth_scheme](const handler::BaseRequestModel&, const ExposedDefaultHeaders& http_headers) {
            const auto credentials = get_auth_scheme(http_headers);
            const GoogleDriveFileService service(*credentials);
            return HandlerResult::value(helper::recent_files(service));
        },
        kRequestAndHeaderNames));
}

}  // namespace vesk_server_plugins::google_drive::routes
