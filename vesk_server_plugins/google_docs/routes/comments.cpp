#include "vesk_server_plugins/google_docs/routes/comments.hpp"

#include "vesk_server_plugins/google/services/user_info.hpp"
#include "vesk_server_plugins/google_docs/helper/list_comment.hpp"
#include "vesk_server_plugins/google_docs/helper/summarize_comment.hpp"
#include "vesk_server_plugins/google_docs/routes/route_doc.hpp"
#include "vesk_server_plugins/google_drive/routes/list_answer.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::google_docs::routes {

using handler::ExposedDefaultHeaders;
using google_drive::services::GoogleDriveCommentsService;
using google_drive::services::GoogleDriveFileService;

GoogleDocsCommentsRoutes::GoogleDocsCommentsRoutes(handler::Router& router,
                                                   google::routes::GetAuthScheme get_auth_scheme) {
    const std::vector<std::string> names{"request", "http_headers"};
    router.post("/list_comments")(handler::route(
        "list_comments", docs_route_doc("List comments in a Google Doc file.", "The list of comments in the document."),
        [get_auth_scheme](const requests::ListCommentsRequest& request, const ExposedDefaultHeaders& http_headers) {
            const auto credentials = get_auth_scheme(http_headers);
            const GoogleDriveCommentsService service(*credentials);
            return google_drive::routes::list_answer(helper::list_comment(request, service), "comments");
        },
        names));
    router.post("/summarize_comments")(handler::route(
        "summarize_comments",
        docs_route_doc("Summarize comments in a Google Doc file.", "The summary of comments in the document."),
        [get_auth_scheme](const requests::SummarizeCommentsRequest& request, const ExposedDefaultHeaders& http_headers) {
            const auto credentials = get_auth_scheme(http_headers);
            const GoogleDriveCommentsService comment_service(*credentials);
            const GoogleDriveFileService file_service(*credentials);
            const google::services::GoogleUserInfoService user_info_service(*credentials);
            return handler::HandlerResult::value(
                helper::summarize_comment(request, comment_service, file_service, user_info_service));
        },
        names));
}

}  // namespace vesk_server_plugins::google_docs::routes
