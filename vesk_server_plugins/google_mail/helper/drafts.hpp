#pragma once
// The operations behind the draft routes. Create and replace check that the request
// holds content, compose the message and are guarded ("An error occurred: "); list,
// read and send let Gmail's errors through unchanged.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_mail/requests/drafts.hpp"
#include "vesk_server_plugins/google_mail/services/drafts.hpp"

namespace vesk_server_plugins::google_mail::helper {

using services::GoogleMailDraftsService;

vesk_core::Json create_draft(const requests::CreateDraftRequest& request, const GoogleMailDraftsService& service);
vesk_core::Json list_drafts(const requests::ListDraftRequest& request, const GoogleMailDraftsService& service);
vesk_core::Json send_draft(const requests::SendDraftRequest& request, const GoogleMailDraftsService& service);
vesk_core::Json get_draft(const requests::GetDraftRequest& request, const GoogleMailDraftsService& service);
vesk_core::Json modify_draft(const requests::ModifyDraftRequest& request, const GoogleMailDraftsService& service);

}  // namespace vesk_server_plugins::google_mail::helper
