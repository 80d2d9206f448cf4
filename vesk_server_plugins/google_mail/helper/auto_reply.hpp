#pragma once
// The vacation responder: the request's flags, texts and dates (YYYY-MM-DD, read as
// local midnights in the server's time zone; the end is the midnight after the end
// date, so that date is the last day with replies) become Gmail's vacation settings.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_mail/requests/auto_reply.hpp"
#include "vesk_server_plugins/google_mail/services/auto_reply.hpp"

namespace vesk_server_plugins::google_mail::helper {

// A date that does not read as YYYY-MM-DD (or has no following day) is refused with
// ValueError "Invalid date format. Please use 'YYYY-MM-DD' format." before any call.
vesk_core::Json set_auto_reply(const requests::SetAutoReplySettingsRequest& request,
                               const services::GoogleMailAutoReplyService& service);

}  // namespace vesk_server_plugins::google_mail::helper
