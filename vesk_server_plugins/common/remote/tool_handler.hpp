#pragma once
// One remote tool as a route handler made at run time.
//
// The handler is named by the tool key and documented by the record's "description"
// (also when that is null: no documentation then), or "Remote tool: <name>" without
// one. It declares `http_headers` and, when the input schema has properties, `request`:
// a body model "<name title-cased>Request" made from the schema. A call hands the
// executor the record's "name", the body as a map without nulls (remove_none_values)
// and the headers, and answers what it gives.
#include <functional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/handler/route_handler.hpp"

namespace vesk_server_plugins::common::remote {

using ToolExecutor = std::function<vesk_core::Json(const std::string& tool_name, const vesk_core::Json& arguments,
                                                   const handler::ExposedDefaultHeaders* headers)>;

// Throws std::invalid_argument for a record that cannot be converted (no "name", a
// schema that is no object, a type that cannot be read).
handler::RouteHandlerPtr tool_route_handler(const std::string& tool_key, const vesk_core::Json& record,
                                            ToolExecutor execute);

// Members with null values dropped; maps cleaned alike and dropped when left empty,
// also inside lists (other list elements, nulls included, stay as they are).
vesk_core::Json remove_none_values(const vesk_core::Json& arguments);

// Whether the text is one path segment of letters, digits, "_", "-" and ".", and not
// "." or "..": a name that can stand in a URL as it is (tool keys, hub app names).
bool is_path_segment(const std::string& text);
// Whether a tool key can be a route of its own: a path segment that is not the first
// segment of an integration route.
bool is_routable_tool_key(const std::string& tool_key);

}  // namespace vesk_server_plugins::common::remote
