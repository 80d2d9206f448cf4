#pragma once
// The MCP protocol revisions this server speaks, and the negotiation of one of them.
#include <array>
#include <string>
#include <string_view>

namespace vesk_server_plugins::handler::mcp::protocol {

// Newest first: an unknown request is answered with the first.
inline constexpr std::array<std::string_view, 3> kSupportedProtocolVersions = {"2025-11-25", "2025-06-18",
                                                                               "2025-03-26"};
inline constexpr std::string_view kLatestProtocolVersion = kSupportedProtocolVersions.front();
// What a request without the MCP-Protocol-Version header is taken to speak.
inline constexpr std::string_view kDefaultNegotiatedProtocolVersion = "2025-03-26";

bool is_supported_protocol_version(std::string_view version);

// The version a client's initialize request settles on: its own when we speak it,
// otherwise our latest (the client then decides whether it can go on).
std::string negotiate_protocol_version(std::string_view requested);

// Batches of messages were part of the first streamable revision only.
bool protocol_version_allows_batches(std::string_view version);

}  // namespace vesk_server_plugins::handler::mcp::protocol
