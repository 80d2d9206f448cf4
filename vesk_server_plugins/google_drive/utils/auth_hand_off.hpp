#pragma once
// The caller's Google credential handed to the task-queue workers through the host
// cache, under "google_drive::auth:<email>" for 1800 s.
//
// The cache only ever holds cipher text: the credential's JSON form (tokens and expiry,
// never the client secret) sealed with SecretBox under a key derived, with a label of
// its own, from the host's secret key (VESK_SECRET_KEY, or the generated key in the
// folder VESK_DATA_DIR names; `vesk serve` and `vesk worker` both set it), and bound to
// its cache key as associated data, so a value copied under another account's key does
// not open. The web process and every worker derive the same key.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vesk_core {
class ConfigService;
namespace cache { class CacheService; }
}  // namespace vesk_core

namespace vesk_server_plugins::google::auth { class GoogleCredentials; }

namespace vesk_server_plugins::google_drive::utils {

// The hand-off is absent (expired, never written) or does not open. The message names
// the account's key and the reason, never a token.
class CredentialHandOffError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
