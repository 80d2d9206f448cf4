#pragma once
// The Directory API's groups resource (admin directory_v1).
#include "vesk_server_plugins/google_admin/services/base.hpp"

namespace vesk_server_plugins::google_admin::services {

class GoogleAdminGroupsService : public GoogleAdminServiceBase {
public:
    static constexpr std::string_view version = "directory_v1";

    explicit GoogleAdminGroupsService(const google::auth::GoogleCredentials& credentials);

    // groups.list with the non-null members of `params` as its parameters; Google's
    // answer unchanged.
    vesk_core::Json list_groups(const vesk_core::Json& params) const;

private:
    google::oauth::GoogleApiResource groups_service_;
};

}  // namespace vesk_server_plugins::google_admin::services
