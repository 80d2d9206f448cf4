#pragma once
// The settings of the tool-hub plug-ins, read when a plug-in or the factory is made.
//   ACIDEV_API_KEY               the hub's API key ("X-API-KEY"); no built-in value
//   ACIDEV_BASE_URL              the hub's API base; empty or unset: DEFAULT_ACIDEV_URL
//   ACIDEV_LIST_TIMEOUT_SECONDS  time-out of the factory's app listing at start-up (10)
#include <chrono>
#include <string>

namespace vesk_core {
class ConfigService;
}

namespace vesk_server_plugins::acidev::settings {

inline constexpr const char* DEFAULT_ACIDEV_URL = "https://api.aci.dev/v1";
inline constexpr const char* kApiKeyKey = "ACIDEV_API_KEY";
inline constexpr const char* kBaseUrlKey = "ACIDEV_BASE_URL";
inline constexpr const char* kListTimeoutKey = "ACIDEV_LIST_TIMEOUT_SECONDS";
inline constexpr std::chrono::seconds kDefaultListTimeout{10};

// Empty when unset.
std::string api_key(const vesk_core::ConfigService* config);
std::string base_url(const vesk_core::ConfigService* config);
// A value that is no positive whole number keeps the default.
std::chrono::milliseconds list_timeout(const vesk_core::ConfigService* config);

}  // namespace vesk_server_plugins::acidev::settings
