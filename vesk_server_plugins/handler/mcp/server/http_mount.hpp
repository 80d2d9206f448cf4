#pragma once
// Puts an MCP server's streamable HTTP endpoint on the host's HTTP application: POST,
// GET and DELETE at <mount path>/mcp all reach the transport, which answers or refuses
// each of them itself.
#include <functional>
#include <memory>
#include <string>

#include "vesk_core/http/http_application.hpp"
#include "vesk_core/http/response.hpp"
#include "vesk_server_plugins/handler/mcp/server/mcp_server.hpp"

namespace vesk_server_plugins::handler::mcp::server {

// Whether a request's headers carry a valid API key (for its JSON budget).
using KeyCheck = std::function<bool(const protocol::HeaderList& headers)>;

// `mount_path` is "/<plug-in name>"; the endpoint is mount_path + kStreamableHttpPath.
// Without `has_key` every caller gets the whole JSON budget.
void mount_streamable_http(vesk_core::http::HttpApplication& app, const std::string& mount_path,
                           std::shared_ptr<const McpServer> server, KeyCheck has_key = {});

vesk_core::http::Response to_http_response(transport::HttpReply reply);

}  // namespace vesk_server_plugins::handler::mcp::server
