#include "vesk_server_plugins/google_mail/routes/emails.hpp"

#include "vesk_server_plugins/google_mail/helper/emails.hpp"
#include "vesk_server_plugins/google_mail/responses/emails.hpp"
#include "vesk_server_plugins/google_mail/routes/mail_route.hpp"

namespace vesk_server_plugins::google_mail::routes {
namespace {

template <class Declared, class Request, class Operation>
handler::RouteHandlerPtr email_route(const char* name, std::string_view summary,
                                     const google::routes::GetAuthScheme& get_auth_scheme, Operation operation) {
    return mail_route<Declared, Request, services::GoogleMailEmailsService>(name, summary, get_auth_scheme, operation);
}

}  // namespace

GoogleMailEmailsRoutes::GoogleMailEmailsRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme) {
    router.post("/send_email")(email_route<responses::SimpleEmailResponse, requests::CreateEmailsRequest>(
        "send_email", "Create a new email.", get_auth_scheme, &helper::send_email));
    router.post("/list_emails")(email_route<responses::ListEmailsResponse, requests::ListEmailsRequest>(
        "list_emails", "List emails in the user's mailbox.", get_auth_scheme, &helper::list_emails));
    router.post("/get_email_details")(email_route<responses::GetEmailResponse, requests::GetEmailDetailsRequest>(
        "get_email_details", "Get email details by ID.", get_auth_scheme, &helper::get_email_details));
    router.post("/modify_email")(email_route<responses::ModifyEmailResponse, requests::ModifyEmailRequest>(
        "modify_email", "Modify email labels.", get_auth_scheme, &helper::modify_email));
    router.post("/delete_email")(email_route<responses::DeleteEmailResponse, requests::DeleteEmailRequest>(
        "delete_email", "Delete email by ID.", get_auth_scheme, &helper::delete_email));
    router.post("/trash_email")(email_route<responses::TrashEmailResponse, requests::TrashEmailRequest>(
        "trash_email", "Trash email by ID.", get_auth_scheme, &helper::trash_email));
    router.post("/untrash_email")(email_route<responses::SimpleEmailResponse, requests::UntrashEmailRequest>(
        "untrash_email", "Untrash email by ID.", get_auth_scheme, &helper::untrash_email));
}

}  // namespace vesk_server_plugins::google_mail::routes
