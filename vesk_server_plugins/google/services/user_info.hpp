#pragma once
// Google's OAuth2 API (oauth2 v2): the profile of the account behind the credential.
#include "vesk_server_plugins/google/services/base.hpp"

namespace vesk_server_plugins::google::services {

class GoogleUserInfoService : public GoogleServiceBase {
public:
    static constexpr std::string_view name = "oauth2";
    static constexpr std::string_view version = "v2";

    explicit GoogleUserInfoService(const auth::GoogleCredentials& credentials);

    // userinfo.get: Google's answer unchanged ("id", "email", "name", ...).
    vesk_core::Json get_user_info() const;

private:
    oauth::GoogleApiResource userinfo_service_;
};

}  // namespace vesk_server_plugins::google::services
