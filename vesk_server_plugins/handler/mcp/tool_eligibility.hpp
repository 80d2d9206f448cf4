#pragma once
// Which routes can be MCP tools, and the models their tools show.
//
// Tool arguments travel as JSON, so a value that cannot be JSON (an uploaded file) can
// not be sent. A field is decided by the kind of its type, wherever the file sits in it
// (an optional file, a list of files, a union or map holding files), never by the words
// in the type's name: an optional MimeTypes field, a free-form object or a text stays.
// A required such field makes the route no tool; an optional one is dropped from the
// tool's model, and the route's own model is rebuilt from the rest when the tool is
// called, the dropped fields at their defaults.
#include <string>

#include "vesk_server_plugins/handler/model/type_info.hpp"
#include "vesk_server_plugins/handler/route_handler.hpp"

namespace vesk_server_plugins::handler::mcp {

// The suffix of a tool's model from which fields were dropped.
inline constexpr const char* kFilteredModelSuffix = "McpFiltered";

// Whether values of the type cannot be given as JSON: the type holds an uploaded file,
// itself or through its arguments (not through a model's fields, which are judged one
// by one).
bool is_unsupported_field_type(const model::TypeInfo& type);

// The framework's own objects (headers record, background tasks, raw request): filled
// by the tool call, never shown to callers.
bool is_hidden_parameter(const Parameter& parameter);

// Whether the model has a required unsupported field, itself or in a model that one of
// its fields holds, directly or as a direct argument of the field's type.
bool model_requires_unsupported_field(const model::ModelInfo& model);

// Whether some shown parameter's model requires an unsupported field.
bool has_unsupported_request_parameters(const RouteHandler& handler);

// Not eligible: an unsupported required field, or the exclude_from_mcp mark.
bool is_invalid_mcp_tool(const RouteHandler& handler);

// The model without its optional unsupported fields, named <name>McpFiltered; the
// model itself when nothing was dropped. Only the model's own fields are looked at.
model::ModelRef filter_model_for_mcp(const model::ModelRef& model);

// The same for a parameter's declared type: a model type gets its filtered model's type.
model::TypeRef filter_type_for_mcp(const model::TypeRef& type);

}  // namespace vesk_server_plugins::handler::mcp
