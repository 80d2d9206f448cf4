#include "vesk_server_plugins/google/services/user_info.hpp"

namespace vesk_server_plugins::google::services {

GoogleUserInfoService::GoogleUserInfoService(const auth::GoogleCredentials& credentials)
    : GoogleServiceBase(credentials, name, version), userinfo_service_(resource("userinfo")) {}

vesk_core::Json GoogleUserInfoService::get_user_info() const {
    return userinfo_service_.get(vesk_core::Json::object());
}

}  // namespace vesk_server_plugins::google::services
