#include "vesk_core/host/services.hpp"

#include "vesk_core/authentication/store_client_service.hpp"
#include "vesk_core/authentication/store_user_service.hpp"
#include "vesk_core/crypto/secret_box.hpp"
#include "vesk_core/crypto/secret_key.hpp"
#include "vesk_core/helpers/text.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/store/cached_integration_service.hpp"
#include "vesk_core/store/secret_key_check.hpp"
#include "vesk_core/store/sql_integration_service.hpp"

namespace vesk_core::host {

plugin::PluginServices plugin_services(std::shared_ptr<ConfigService> config, std::shared_ptr<cache::CacheService> cache,
                                       const StoreServices& store) {
    plugin::PluginServices services;
    services.config = std::move(config);
    services.cache = std::move(cache);
    services.client_aware_service = store.client_aware_service;
    services.third_party_integration_service = store.third_party_integration_service;
    services.verify_token_service = store.verify_token_service;
    services.get_user_service = store.get_user_service;
    return services;
}

plugin::PluginServices HostServices::plugin_services() const { return host::plugin_services(config, cache, store); }

StoreServices build_store_services(const ConfigService& config, const std::string& data_dir) {
    StoreServices services;
    services.database = store::Database::open_default(config.get_string("VESK_DATABASE_URL"), data_dir);
    const crypto::StartKey start_key = crypto::load_start_key(config, data_dir);
    auto secret_box = std::make_shared<const crypto::SecretBox>(start_key.key);
    const bool key_is_set = !helpers::trim(config.get_string("VESK_SECRET_KEY").value_or("")).empty();
    const std::string which = key_is_set                           ? "VESK_SECRET_KEY"
                              : start_key.generated_file.empty() ? "the key in " + data_dir + "/secret.key"
                                                                 : "a new key (" + data_dir + "/secret.key was missing)";
    try {
        store::check_secret_key(*services.database, *secret_box,
                                "The secret key does not open this store: " + which +
                                    " is not the key its credentials were sealed with. Refusing to start; start with "
                                    "the store's own key.");
    } catch (const store::SecretKeyRefused&) {
        crypto::discard_generated_key(start_key);  // it sealed nothing, and must not bind the next start
        throw;
    }
    crypto::keep_generated_key(start_key);
    const std::chrono::milliseconds cache_time_to_live(
        1000 * config.get_int_in_range("VESK_STORE_CACHE_SECONDS", 2, 0, 3600));
    auto clients = std::make_shared<authentication::StoreClientService>(services.database, cache_time_to_live);
    auto users = std::make_shared<authentication::StoreUserService>(services.database, clients, cache_time_to_live);
    services.client_aware_service = clients;
    services.verify_client_service = clients;
    services.verify_token_service = users;
    services.get_user_service = users;
    services.third_party_integration_service = std::make_shared<store::CachedIntegrationService>(
        std::make_shared<store::SqlIntegrationService>(services.database, std::move(secret_box)), cache_time_to_live);
    return services;
}

std::shared_ptr<cache::CacheService> build_cache_service(const ConfigService& config) {
    const auto url = config.get_string("VESK_REDIS_URL");
    if (!url || url->empty()) return cache::CacheService::in_memory();
    auto cache = cache::CacheService::redis(*url);
    cache->ping();
    log::get("vesk_core.cache")->info("Cache on Redis");
    return cache;
}

HostServices build_host_services(std::shared_ptr<ConfigService> config, const std::string& data_dir) {
    if (!config) config = std::make_shared<ConfigService>();
    HostServices services;
    services.cache = build_cache_service(*config);
    services.store = build_store_services(*config, data_dir);
    services.config = std::move(config);
    return services;
}

}  // namespace vesk_core::host
