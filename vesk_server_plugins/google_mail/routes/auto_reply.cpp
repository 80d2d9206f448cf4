#include "vesk_server_plugins/google_mail/routes/auto_reply.hpp"

#include "vesk_server_plugins/common/route_doc.hpp"
#include "vesk_server_plugins/google_mail/routes/mail_route.hpp"
#include "vesk_server_plugins/google_mail/helper/auto_reply.hpp"

namespace vesk_server_plugins::google_mail::routes {

GoogleMailAutoReplyRoutes::GoogleMailAutoReplyRoutes(handler::Router& router,
                                                     google::routes::GetAuthScheme get_auth_scheme) {
    router.post("/get_auto_reply")(handler::route(
        "get_auto_reply",
        common::route_doc("Get auto reply settings.", {common::kHttpHeadersArgument}),
        [get_auth_scheme](const handler::ExposedDefaultHeaders& http_headers) {
            const auto credentials = get_auth_scheme(http_headers);
            const services::GoogleMailAutoReplyService service(*credentials);
            return handler::HandlerResult::value(service.get_auto_reply());
        },
        {"http_headers"}));
    router.post("/set_auto_reply")(
        mail_route<void, requests::SetAutoReplySettingsRequest, services::GoogleMailAutoReplyService>(
            "set_auto_reply", "Set auto reply settings.", get_auth_scheme, &helper::set_auto_reply));
}

}  // namespace vesk_server_plugins::google_mail::routes
