#include "vesk_server_plugins/google_drive/utils/auth_hand_off.hpp"

#include <fmt/format.h>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/crypto/secret_box.hpp"
#include "vesk_core/crypto/secret_key.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google_drive/constant.hpp"

namespace vesk_server_plugins::google_drive::utils {

namespace {

// The label keeps this key apart from every other key derived from the secret key.
constexpr std::string_view kHandOffKeyLabel = "vesk_server_plugins.google_drive credential hand-off v1";

vesk_core::crypto::SecretBox hand_off_box(const vesk_core::ConfigService& config) {
    const auto data_dir = config.get_string("VESK_DATA_DIR");
    const auto secret_key_set = config.get_string("VESK_SECRET_KEY");
    if ((!data_dir || data_dir->empty()) && (!secret_key_set || secret_key_set->empty())) {
        throw std::runtime_error(
            "The Drive credential hand-off needs the secret key: VESK_DATA_DIR (set by vesk serve and vesk worker) "
            "or VESK_SECRET_KEY must be set");
    }
    const std::string secret_key = vesk_core::crypto::load_secret_key(config, data_dir.value_or(""));
    return vesk_core::crypto::SecretBox(vesk_core::crypto::derive_key(secret_key, kHandOffKeyLabel));
}

}  // namespace

std::string auth_hand_off_key(std::string_view email) {
    return fmt::format(fmt::runtime(GOOGLE_AUTH_CACHE_KEY_FORMAT), email);
}

void save_auth_hand_off(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                        std::string_view email, const google::auth::GoogleCredentials& credentials) {
    const std::string key = auth_hand_off_key(email);
    cache.set(key, hand_off_box(config).seal(credentials.to_json(), key), GOOGLE_AUTH_CACHE_TTL);
}

std::string load_auth_hand_off(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                               std::string_view email) {
    const std::string key = auth_hand_off_key(email);
    const auto sealed = cache.get(key);
    if (!sealed || sealed->empty()) {
        throw CredentialHandOffError("No credential hand-off under " + key + " (expired or never written)");
    }
    try {
        return hand_off_box(config).open(*sealed, key);
    } catch (const vesk_core::crypto::DecryptError&) {
        throw CredentialHandOffError("The credential hand-off under " + key + " does not open with this server's key");
    }
}

}  // namespace vesk_server_plugins::google_drive::utils
