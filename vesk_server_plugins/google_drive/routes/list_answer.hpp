#pragma once
// The answer of a Drive list route: the list member of Drive's answer (empty when
// absent) as data, and the Google list meta from its nextPageToken. Drive's other
// members (kind, incompleteSearch) are not answered.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/handler_result.hpp"

namespace vesk_server_plugins::google_drive::routes {

handler::HandlerResult list_answer(const vesk_core::Json& answer, const char* list_member);

}  // namespace vesk_server_plugins::google_drive::routes
