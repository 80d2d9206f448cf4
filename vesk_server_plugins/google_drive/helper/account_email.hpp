#pragma once
// The e-mail address that keys a Drive account's counts in the cache.
#include <string>

namespace vesk_server_plugins::google::services { class GoogleUserInfoService; }

namespace vesk_server_plugins::google_drive::helper {

// The `email` member of the account's user information (one request to Google), as it
// comes. Without one (absent, null, not a text, empty) every such account would share
// one cache entry, so it is refused: VeskException 502 "Google did not return the
// account's e-mail address".
std::string account_email(const google::services::GoogleUserInfoService& user_info_service);

}  // namespace vesk_server_plugins::google_drive::helper
