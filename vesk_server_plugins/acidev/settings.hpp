#pragma once
// The settings of the tool-hub plug-ins, read when a plug-in or the factory is made.
//   ACIDEV_API_KEY               the hub's API key ("X-API-KEY"); no built-in value
//   ACIDEV_BASE_URL              the hub's API base; empty or unset: DEFAULT_ACIDEV_URL
//   ACIDEV_LIST_TIMEOUT_SECONDS  time-out of the factory's app listing at start-up (10)
#include <chrono>

#include "vesk_server_plugins/common/settings.hpp"

namespace vesk_server_plugins::acidev::settings {

inline constexpr const char* DEFAULT_ACIDEV_URL = "https://api.aci.dev/v1";
inline constexpr common::Setting kApiKey{"ACIDEV_API_KEY"};
inline constexpr common::Setting kBaseUrl{"ACIDEV_BASE_URL", DEFAULT_ACIDEV_URL};
inline constexpr common::Setting kListTimeout{"ACIDEV_LIST_TIMEOUT_SECONDS"};
inline constexpr std::chrono::seconds kDefaultListTimeout{10};

// A value that is no positive whole number keeps the default.
std::chrono::milliseconds list_timeout(const vesk_core::ConfigService* config);

}  // namespace vesk_server_plugins::acidev::settings
