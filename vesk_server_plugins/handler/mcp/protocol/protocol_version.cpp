#include "vesk_server_plugins/handler/mcp/protocol/protocol_version.hpp"

#include <algorithm>

namespace vesk_server_plugins::handler::mcp::protocol {

bool is_supported_protocol_version(std::string_view version) {
    return std::find(kSupportedProtocolVersions.begin(), kSupportedProtocolVersions.end(), version) !=
           kSupportedProtocolVersions.end();
}

std::string negotiate_protocol_version(std::string_view requested) {
    return std::string(is_supported_protocol_version(requested) ? requested : kLatestProtocolVersion);
}

bool protocol_version_allows_batches(std::string_view version) { return version == "2025-03-26"; }

}  // namespace vesk_server_plugins::handler::mcp::protocol
