#pragma once
// The function behind one tool: the call of a route handler over MCP.
//
// Per call: the headers of the HTTP request that carried it, with a "key:token" API key
// split (tool_arguments.hpp); the API-key check unless the route is public; the
// handler's arguments; the handler inside the same response wrapping as over HTTP, whose
// envelope is taken as a value (WrappedHandler::answer), never written out and read back.
// Its answer becomes the tool's result in one of three forms:
//   {"data": ..., "meta": ...}     the envelope, as HTTP callers get it (status dropped)
//   {"redirect": url, "status": n} a redirect
//   {"error": text}                refused arguments, a failing handler, or an answer
//                                  that has no JSON form (a streamed file)
// A rejected key is the error form, {"error": "Invalid API key."}, before the arguments
// are looked at, as a rejected user token answers. Background work
// the handler added runs after the answer, and not at all when the handler failed.
#include <memory>
#include <string>

#include "vesk_server_plugins/handler/auth/schema.hpp"
#include "vesk_server_plugins/handler/interface.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/tool.hpp"
#include "vesk_server_plugins/handler/mcp/tool_arguments.hpp"

namespace vesk_server_plugins::handler::mcp {

inline constexpr const char* kUnhandledResponseText =
    "Request is correct and response is fetched, but we do not know how to handle it.";

protocol::ToolFunction create_wrapper_function(std::shared_ptr<const ToolSignature> signature, RouteHandlerPtr handler,
                                               std::shared_ptr<const auth::AuthenticationSchema> authentication_schema);

// The tool result of the wrapper's response (the three forms above).
protocol::ToolResult execute_and_process_response(const std::string& tool_name, const WrappedHandler& wrapped,
                                                  CallArguments& arguments);

protocol::ToolResult error_result(std::string message);

}  // namespace vesk_server_plugins::handler::mcp
