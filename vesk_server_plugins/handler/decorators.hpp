#pragma once
// Route marks. Each sets one flag on the shared handler and hands the same handler
// back, so a mark applied before or after registration reaches the route table alike.
#include "vesk_server_plugins/handler/route_handler.hpp"

namespace vesk_server_plugins::handler {

// The route needs no API key ("public" is a C++ keyword).
inline RouteHandlerPtr public_route(RouteHandlerPtr handler) {
    handler->mark_public();
    return handler;
}

// The route gets no MCP tool.
inline RouteHandlerPtr exclude_from_mcp(RouteHandlerPtr handler) {
    handler->mark_excluded_from_mcp();
    return handler;
}

}  // namespace vesk_server_plugins::handler
