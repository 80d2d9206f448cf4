#include "vesk_server_plugins/google_mail/routes/threads.hpp"

#include "vesk_server_plugins/common/route_doc.hpp"
#include "vesk_server_plugins/google/routes/service_route.hpp"
#include "vesk_server_plugins/google_mail/helper/threads.hpp"

namespace vesk_server_plugins::google_mail::routes {
namespace {

// No thread route declares a result record.
template <class Request, class Operation>
handler::RouteHandlerPtr thread_route(const char* name, std::string_view summary,
                                      const google::routes::GetAuthScheme& get_auth_scheme, Operation operation) {
    return google::routes::service_route<void, Request, services::GoogleMailThreadsService>(
        name,
        common::route_doc({.summary = summary, .arguments = {common::kRequestArgument, common::kHttpHeadersArgument}}),
        get_auth_scheme, operation);
}

}  // namespace

GoogleMailThreadsRoutes::GoogleMailThreadsRoutes(handler::Router& router,
                                                 google::routes::GetAuthScheme get_auth_scheme) {
    router.post("/list_threads")(thread_route<requests::ListThreadsRequest>(
        "list_threads", "List threads in the user's mailbox.", get_auth_scheme, &helper::list_threads));
    router.post("/thread_details")(thread_route<requests::GetThreadDetailsRequest>(
        "thread_details", "Get details of a specific thread.", get_auth_scheme, &helper::thread_details));
    router.post("/modify_thread")(thread_route<requests::ModifyThreadLabelsRequest>(
        "modify_thread", "Modify labels of a specific thread.", get_auth_scheme, &helper::modify_thread));
}

}  // namespace vesk_server_plugins::google_mail::routes
