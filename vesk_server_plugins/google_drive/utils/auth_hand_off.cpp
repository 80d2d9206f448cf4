#include "vesk_server_plugins/google_drive/utils/auth_hand_off.hpp"

#include <fmt/format.h>

#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google_drive/constant.hpp"

namespace vesk_server_plugins::google_drive::utils {

namespace {

// The label keeps this key apart from every other key derived from the secret key.
constexpr std::string_view kHandOffKeyLabel = "vesk_server_plugins.google_drive credential hand-off v1";

}  // namespace

std::string auth_hand_off_key(std::string_view email) {
    return fmt::format(fmt::runtime(GOOGLE_AUTH_CACHE_KEY_FORMAT), email);
}

void save_auth_hand_off(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                        std::string_view email, const google::auth::GoogleCredentials& credentials) {
    common::save_sealed_hand_off(cache, config, auth_hand_off_key(email), credentials.to_json(), GOOGLE_AUTH_CACHE_TTL,
                                 kHandOffKeyLabel);
}

std::string load_auth_hand_off(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                               std::string_view email) {
    return common::load_sealed_hand_off(cache, config, auth_hand_off_key(email), kHandOffKeyLabel);
}

}  // namespace vesk_server_plugins::google_drive::utils
