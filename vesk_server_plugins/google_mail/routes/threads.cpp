#include "vesk_server_plugins/google_mail/routes/threads.hpp"

#include "vesk_server_plugins/google_mail/helper/threads.hpp"
#include "vesk_server_plugins/google_mail/routes/mail_route.hpp"

namespace vesk_server_plugins::google_mail::routes {

GoogleMailThreadsRoutes::GoogleMailThreadsRoutes(handler::Router& router,
                                                 google::routes::GetAuthScheme get_auth_scheme) {
    router.post("/list_threads")(mail_route<void, requests::ListThreadsRequest, services::GoogleMailThreadsService>(
        "list_threads", "List threads in the user's mailbox.", get_auth_scheme, &helper::list_threads));
    router.post("/thread_details")(mail_route<void, requests::GetThreadDetailsRequest, services::GoogleMailThreadsService>(
        "thread_details", "Get details of a specific thread.", get_auth_scheme, &helper::thread_details));
    router.post("/modify_thread")(mail_route<void, requests::ModifyThreadLabelsRequest, services::GoogleMailThreadsService>(
        "modify_thread", "Modify labels of a specific thread.", get_auth_scheme, &helper::modify_thread));
}

}  // namespace vesk_server_plugins::google_mail::routes
