#include "vesk_server_plugins/google_mail/routes/labels.hpp"

#include <vector>

#include "vesk_server_plugins/common/route_doc.hpp"
#include "vesk_server_plugins/google_mail/helper/labels.hpp"
#include "vesk_server_plugins/google_mail/responses/labels.hpp"
#include "vesk_server_plugins/google_mail/routes/mail_route.hpp"

namespace vesk_server_plugins::google_mail::routes {
namespace {

using services::GoogleMailLabelsService;

}  // namespace

GoogleMailLabelsRoutes::GoogleMailLabelsRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme,
                                               GetMailAccount get_account,
                                               std::shared_ptr<vesk_core::cache::CacheService> cache) {
    router.post("/list_labels")(handler::route(
        "list_labels",
        common::route_doc("List all labels in the user's mailbox.", {common::kHttpHeadersArgument}),
        [get_auth_scheme](const handler::ExposedDefaultHeaders& http_headers) {
            const auto credentials = get_auth_scheme(http_headers);
            const GoogleMailLabelsService service(*credentials);
            return handler::HandlerResult::value(helper::list_labels(service));
        },
        {"http_headers"}));
    // The statistics are kept per account (get_account), so two accounts of one user,
    // or a master key's default account, never read each other's entry.
    auto label_stats = handler::route(
        "label_stats",
        common::route_doc("Get label statistics.", {common::kHttpHeadersArgument, "background_tasks: The background tasks."}),
        [get_account = std::move(get_account), cache = std::move(cache)](
            const handler::ExposedDefaultHeaders& http_headers, vesk_core::http::BackgroundTasks& background_tasks) {
            auto account = get_account(http_headers);
            const helper::LabelStatsConfig config{std::move(account.credentials),
                                                  helper::LabelStatsContext{std::move(account.id)}, background_tasks,
                                                  cache};
            return handler::HandlerResult::value(helper::handle_label_stats_request(config));
        },
        {"http_headers", "background_tasks"});
    router.post("/total_email_perlabel")(
        handler::declare_result<std::vector<responses::LabelStatsResponse>>(label_stats));
    router.post("/get_label_details")(mail_route<void, requests::GetLabelDetailsRequest, GoogleMailLabelsService>(
        "get_label_details", "Get label details by ID.", get_auth_scheme, &helper::get_label_details));
    router.post("/create_labels")(mail_route<void, requests::CreateLabelsRequest, GoogleMailLabelsService>(
        "create_labels", "Create a new label.", get_auth_scheme, &helper::create_labels));
    router.post("/modify_labels")(mail_route<void, requests::ModifyLabelsRequest, GoogleMailLabelsService>(
        "modify_labels", "Modify an existing label.", get_auth_scheme, &helper::modify_labels));
    router.post("/delete_labels")(mail_route<void, requests::DeleteLabelRequest, GoogleMailLabelsService>(
        "delete_labels", "Delete a label by ID.", get_auth_scheme, &helper::delete_labels));
}

}  // namespace vesk_server_plugins::google_mail::routes
