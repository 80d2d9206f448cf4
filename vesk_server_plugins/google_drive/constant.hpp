#pragma once
// Constants the Drive request side and the Drive task-queue workers share.
#include <chrono>
#include <string_view>

namespace vesk_server_plugins::google_drive {

// Key of the sealed credential a worker uses to call Drive as the caller; the
// placeholder takes the account's e-mail address.
inline constexpr std::string_view GOOGLE_AUTH_CACHE_KEY_FORMAT = "google_drive::auth:{}";
inline constexpr std::chrono::seconds GOOGLE_AUTH_CACHE_TTL{1800};

}  // namespace vesk_server_plugins::google_drive
