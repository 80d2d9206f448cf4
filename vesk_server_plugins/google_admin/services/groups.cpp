#include "vesk_server_plugins/google_admin/services/groups.hpp"

namespace vesk_server_plugins::google_admin::services {

GoogleAdminGroupsService::GoogleAdminGroupsService(const google::auth::GoogleCredentials& credentials)
    : GoogleAdminServiceBase(credentials, version), groups_service_(resource("groups")) {}

vesk_core::Json GoogleAdminGroupsService::list_groups(const vesk_core::Json& params) const {
    return groups_service_.get(filter_none_params(params));
}

}  // namespace vesk_server_plugins::google_admin::services
