#pragma once
// Where the sandbox service is and which key master-key callers run with. Read from the
// host's configuration: the master key once when the plug-in is built, the addresses
// for every request (each request builds its own sandbox creator).
#include <cstddef>
#include <optional>
#include <string>

namespace vesk_core {
class ConfigService;
}

namespace vesk_server_plugins::code_interpreter::settings {

inline constexpr const char* kMasterKeyKey = "CODE_INTERPRETER_MASTER_KEY";
inline constexpr const char* kDomainKey = "E2B_DOMAIN";
inline constexpr const char* kApiUrlKey = "E2B_API_URL";
inline constexpr const char* kSandboxUrlKey = "E2B_SANDBOX_URL";
inline constexpr const char* kMaxFileBytesKey = "CODE_INTERPRETER_MAX_FILE_BYTES";
// The sandbox service client's own default domain.
inline constexpr const char* kDefaultDomain = "e2b.app";
// The outbound layer's response limit.
inline constexpr std::size_t kDefaultMaxFileBytes = std::size_t{64} << 20;

// The configured text; nothing when the key is unset or empty.
std::optional<std::string> value(const vesk_core::ConfigService* config, const char* key);

// How the sandbox service is reached; empty members take the client's defaults.
struct ServiceAddress {
    std::optional<std::string> domain;       // E2B_DOMAIN
    std::optional<std::string> api_url;      // E2B_API_URL
    std::optional<std::string> sandbox_url;  // E2B_SANDBOX_URL
    std::size_t max_file_bytes = kDefaultMaxFileBytes;

    static ServiceAddress from_config(const vesk_core::ConfigService* config);
};

}  // namespace vesk_server_plugins::code_interpreter::settings
