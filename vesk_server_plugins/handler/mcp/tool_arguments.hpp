#pragma once
// From a tool call's JSON arguments and headers to a route handler's call arguments.
//
// A tool's arguments are the handler's shown parameters by name (for most routes one
// object, `request`); the hidden ones are filled here: the headers record from the
// call's HTTP headers, a fresh background-task list, an empty raw request. Every value
// is checked by the handler's own declared types, so a tool call and an HTTP request
// accept exactly the same input.
#include <memory>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http/background_tasks.hpp"
#include "vesk_core/http/request.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/headers.hpp"
#include "vesk_server_plugins/handler/route_handler.hpp"

namespace vesk_server_plugins::handler::mcp {

using protocol::HeaderList;
using vesk_core::Json;

// The suffix of the model that checks a call's arguments (sql_query -> sql_queryArguments)
// and of the model that describes them (query -> queryArguments).
inline constexpr const char* kArgumentsModelSuffix = "Arguments";

// How one tool sees its handler's parameters, settled when the tool is made.
struct ToolSignature {
    struct Slot {
        bool hidden = false;
        // The shown type: a Body parameter's model without its dropped fields.
        model::TypeRef shown_type;
        // Input keys of the fields dropped from a Body model; the handler's model takes
        // their defaults.
        std::vector<std::string> dropped_keys;
    };
    std::string tool_name;
    std::vector<Slot> slots;  // one per handler parameter, in order
    // The model of the shown parameters, named after the handler; its JSON Schema is
    // the tool's input schema.
    model::ModelRef arguments_model;
    Json input_schema;
};

ToolSignature process_handler_parameters(const std::string& tool_name, const RouteHandler& handler);

// An API key given as "key:token" (split at the first colon) becomes the key, and the
// token becomes "Authorization: Bearer <token>" unless the caller sent an Authorization
// header of its own, which then stays and the token is dropped. The header keeps the
// spelling it was sent with. Any other headers are copied unchanged.
HeaderList process_colon_separated_api_key(const HeaderList& headers);

// What a call's hidden parameters point at; lives for the call.
struct CallScratch {
    vesk_core::http::BackgroundTasks background_tasks;
    vesk_core::http::Request request;
};

// The handler's arguments for one call. Throws vesk_core::ValueError whose message lists
// every refused value ("1 validation error for sql_queryArguments\nrequest.query\n  ...").
CallArguments transform_to_plugin_handler_arguments(const ToolSignature& signature, const RouteHandler& handler,
                                                    const HeaderList& processed_headers, const Json& arguments,
                                                    CallScratch& scratch);

}  // namespace vesk_server_plugins::handler::mcp
