#pragma once
// Base of the Admin SDK wrappers: the API "admin"; each wrapper names its version.
#include <string_view>

#include "vesk_server_plugins/google/services/base.hpp"

namespace vesk_server_plugins::google_admin::services {

class GoogleAdminServiceBase : public google::services::GoogleServiceBase {
public:
    static constexpr std::string_view name = "admin";

protected:
    GoogleAdminServiceBase(const google::auth::GoogleCredentials& credentials, std::string_view version)
        : GoogleServiceBase(credentials, name, version) {}
};

}  // namespace vesk_server_plugins::google_admin::services
