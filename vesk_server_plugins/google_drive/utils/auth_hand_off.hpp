#pragma once
// The caller's Google credential handed to the task-queue workers through the host
// cache, under "google_drive::auth:<email>" for 1800 s.
//
// The credential's JSON form (tokens and expiry, never the client secret), sealed as
// common/sealed_hand_off.hpp describes under a key label of the Drive plug-in's own.
#include <string>
#include <string_view>

#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/common/sealed_hand_off.hpp"

namespace vesk_server_plugins::google::auth { class GoogleCredentials; }

namespace vesk_server_plugins::google_drive::utils {

using common::CredentialHandOffError;

// "google_drive::auth:" followed by the e-mail address.
std::string auth_hand_off_key(std::string_view email);

// Seals and stores the credential, replacing an earlier hand-off of the same address.
// Throws std::runtime_error when the secret key cannot be had (VESK_DATA_DIR unset and
// no VESK_SECRET_KEY, or an unreadable key file).
void save_auth_hand_off(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                        std::string_view email, const google::auth::GoogleCredentials& credentials);

// The JSON form of the handed-over credential; CredentialHandOffError when there is none
// or it does not open.
std::string load_auth_hand_off(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                               std::string_view email);

}  // namespace vesk_server_plugins::google_drive::utils
