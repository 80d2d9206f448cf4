#include "vesk_server_plugins/google_admin/helper/list_groups.hpp"

namespace vesk_server_plugins::google_admin::helper {

vesk_core::Json list_groups(const requests::ListGroupsRequest& request,
                            const services::GoogleAdminGroupsService& groups_service) {
    vesk_core::Json params = vesk_core::Json::object();
    params["userKey"] = request.email;
    params["maxResults"] = MAX_RESULTS;
    params["pageToken"] = request.cursor ? vesk_core::Json(*request.cursor) : vesk_core::Json();
    return groups_service.list_groups(params);
}

}  // namespace vesk_server_plugins::google_admin::helper
