#include "vesk_server_plugins/google_drive/helper/account_email.hpp"

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/google/services/user_info.hpp"

namespace vesk_server_plugins::google_drive::helper {

std::string account_email(const google::services::GoogleUserInfoService& user_info_service) {
    const vesk_core::Json info = user_info_service.get_user_info();
    if (info.is_object()) {
        const auto found = info.find("email");
        if (found != info.end() && found->is_string() && !found->get_ref<const std::string&>().empty()) {
            return found->get<std::string>();
        }
    }
    throw vesk_core::VeskException("Google did not return the account's e-mail address", 502);
}

}  // namespace vesk_server_plugins::google_drive::helper
