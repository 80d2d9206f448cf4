#pragma once
// Helper functions for creating Emails in Google Mail: the operations behind the message
// routes. Each turns its request into one Gmail messages call (send also reads the
// profile for the sender) and wraps any failure as "An error occurred: " and its cause.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_mail/requests/emails.hpp"
#include "vesk_server_plugins/google_mail/services/emails.hpp"

namespace vesk_server_plugins::google_mail::helper {

using services::GoogleMailEmailsService;

vesk_core::Json send_email(const requests::CreateEmailsRequest& request, const GoogleMailEmailsService& service);
vesk_core::Json list_emails(const requests::ListEmailsRequest& request, const GoogleMailEmailsService& service);
vesk_core::Json get_email_details(const requests::GetEmailDetailsRequest& request, const GoogleMailEmailsService& service);
vesk_core::Json modify_email(const requests::ModifyEmailRequest& request, const GoogleMailEmailsService& service);
vesk_core::Json delete_email(const requests::DeleteEmailRequest& request, const GoogleMailEmailsService& service);
vesk_core::Json trash_email(const requests::TrashEmailRequest& request, const GoogleMailEmailsService& service);
vesk_core::Json untrash_email(const requests::UntrashEmailRequest& request, const GoogleMailEmailsService& service);

}  // namespace vesk_server_plugins::google_mail::helper
