#pragma once
// One page of a directory user's groups.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_admin/requests/groups.hpp"
#include "vesk_server_plugins/google_admin/services/groups.hpp"

namespace vesk_server_plugins::google_admin::helper {

inline constexpr int MAX_RESULTS = 200;

// groups.list for userKey = request.email, maxResults = MAX_RESULTS and, when a cursor
// was given (an empty one included), pageToken = request.cursor. The answer unchanged.
vesk_core::Json list_groups(const requests::ListGroupsRequest& request,
                            const services::GoogleAdminGroupsService& groups_service);

}  // namespace vesk_server_plugins::google_admin::helper
