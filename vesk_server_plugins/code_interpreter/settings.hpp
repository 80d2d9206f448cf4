#pragma once
// Where the sandbox service is and which key master-key callers run with. Read from the
// host's configuration: the master key once when the plug-in is built, the addresses
// for every request (each request builds its own sandbox creator).
#include <cstddef>
#include <optional>
#include <string>

#include "vesk_server_plugins/common/settings.hpp"

namespace vesk_server_plugins::code_interpreter::settings {

// Unset: the sandbox service client's own domain, e2b.app.
inline constexpr common::Setting kDomain{"E2B_DOMAIN"};
inline constexpr common::Setting kApiUrl{"E2B_API_URL"};
inline constexpr common::Setting kSandboxUrl{"E2B_SANDBOX_URL"};
inline constexpr const char* kMaxFileBytesKey = "CODE_INTERPRETER_MAX_FILE_BYTES";
// The outbound layer's response limit.
inline constexpr std::size_t kDefaultMaxFileBytes = std::size_t{64} << 20;
// The created files' data one answer holds, counted as the base64 text it is sent as.
inline constexpr const char* kMaxRunBytesKey = "CODE_INTERPRETER_MAX_RUN_BYTES";
inline constexpr std::size_t kDefaultMaxRunBytes = std::size_t{256} << 20;
inline constexpr std::size_t kLargestMaxRunBytes = std::size_t{4} << 30;

// How the sandbox service is reached; empty members take the client's defaults.
struct ServiceAddress {
    std::optional<std::string> domain;       // E2B_DOMAIN
    std::optional<std::string> api_url;      // E2B_API_URL
    std::optional<std::string> sandbox_url;  // E2B_SANDBOX_URL
    std::size_t max_file_bytes = kDefaultMaxFileBytes;
    std::size_t max_run_bytes = kDefaultMaxRunBytes;

    static ServiceAddress from_config(const vesk_core::ConfigService* config);
};

}  // namespace vesk_server_plugins::code_interpreter::settings
