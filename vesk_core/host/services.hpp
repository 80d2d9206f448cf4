#pragma once
// Everything the host gives plug-ins, handlers and commands, built in one call.
#include <memory>
#include <string>

#include "vesk_core/authentication/client_aware_service.hpp"
#include "vesk_core/authentication/get_user_service.hpp"
#include "vesk_core/authentication/verify_client_service.hpp"
#include "vesk_core/authentication/verify_token_service.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/plugin/plugin.hpp"
#include "vesk_core/store/database.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"

namespace vesk_core::host {

// The identity and integration services over one database.
struct StoreServices {
    std::shared_ptr<store::Database> database;
    std::shared_ptr<authentication::ClientAwareService> client_aware_service;
    std::shared_ptr<authentication::VerifyClientService> verify_client_service;
    std::shared_ptr<authentication::VerifyTokenService> verify_token_service;
    std::shared_ptr<authentication::GetUserService> get_user_service;
    std::shared_ptr<store::ThirdPartyIntegrationService> third_party_integration_service;
};

// The services as plug-ins receive them, from their parts.
plugin::PluginServices plugin_services(std::shared_ptr<ConfigService> config, std::shared_ptr<cache::CacheService> cache,
                                       const StoreServices& store);

struct HostServices {
    std::shared_ptr<ConfigService> config;
    std::shared_ptr<cache::CacheService> cache;
    StoreServices store;

    // The services as plug-ins receive them.
    plugin::PluginServices plugin_services() const;
};

// The store: PostgreSQL when VESK_DATABASE_URL is set, else SQLite in `data_dir`
// (created with mode 0700 when missing, vesk.db 0600). The credential key comes from
// VESK_SECRET_KEY or <data_dir>/secret.key and must open the store's key check
// (store/secret_key_check.hpp): a wrong key throws std::runtime_error saying so.
StoreServices build_store_services(const ConfigService& config, const std::string& data_dir);

// The cache: Redis when VESK_REDIS_URL is set (checked with a ping: ServiceUnavailable
// "Cache unavailable", the cause beside it, when it cannot be reached), else in-process.
std::shared_ptr<cache::CacheService> build_cache_service(const ConfigService& config);

// Store and cache together; what `vesk serve` and `vesk worker` call.
HostServices build_host_services(std::shared_ptr<ConfigService> config, const std::string& data_dir);

}  // namespace vesk_core::host
