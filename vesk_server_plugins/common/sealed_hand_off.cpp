#include "vesk_server_plugins/common/sealed_hand_off.hpp"

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/crypto/secret_box.hpp"
#include "vesk_core/crypto/secret_key.hpp"
#include "vesk_core/log/log.hpp"

namespace vesk_server_plugins::common {

namespace {

vesk_core::crypto::SecretBox hand_off_box(const vesk_core::ConfigService& config, std::string_view key_label) {
    const auto data_dir = config.get_string("VESK_DATA_DIR");
    const auto secret_key_set = config.get_string("VESK_SECRET_KEY");
    if ((!data_dir || data_dir->empty()) && (!secret_key_set || secret_key_set->empty())) {
        throw std::runtime_error(
            "The credential hand-off to the workers needs the secret key: VESK_DATA_DIR (set by vesk serve and "
            "vesk worker) or VESK_SECRET_KEY must be set");
    }
    const std::string secret_key = vesk_core::crypto::load_secret_key(config, data_dir.value_or(""));
    return vesk_core::crypto::SecretBox(vesk_core::crypto::derive_key(secret_key, key_label));
}

}  // namespace

void save_sealed_hand_off(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                          const std::string& key, std::string_view secret, std::chrono::seconds ttl,
                          std::string_view key_label) {
    cache.set(key, hand_off_box(config, key_label).seal(secret, key), ttl);
}

std::string load_sealed_hand_off(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                                 const std::string& key, std::string_view key_label) {
    const auto sealed = cache.get(key);
    if (!sealed || sealed->empty()) {
        throw CredentialHandOffError("No credential hand-off under " + key + " (expired or never written)");
    }
    try {
        return hand_off_box(config, key_label).open(*sealed, key);
    } catch (const vesk_core::crypto::DecryptError&) {
        throw CredentialHandOffError("The credential hand-off under " + key + " does not open with this server's key");
    }
}

void dispatch_with_hand_off(const vesk_core::cache::CacheService& cache, const std::string& key,
                            const std::function<void()>& dispatch) {
    try {
        dispatch();
    } catch (...) {
        try {
            cache.delete_key(key);
        } catch (const std::exception& error) {
            vesk_core::log::get("vesk_server_plugins.common.hand_off")
                ->error("Could not remove the hand-off of a dispatch that failed: {}", error.what());
        }
        throw;
    }
}

}  // namespace vesk_server_plugins::common
