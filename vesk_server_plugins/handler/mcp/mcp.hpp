#pragma once
// MCP Handlers.
#include "vesk_server_plugins/handler/mcp/mcp_fastapi_handler.hpp"

namespace vesk_server_plugins::handler::mcp {
// The package's two names: McpFastApiHandler, McpGenerator.
}  // namespace vesk_server_plugins::handler::mcp
