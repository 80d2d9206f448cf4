#pragma once
// JSON Schema of models, in the form API documentation and MCP clients read: the model
// is an object schema with "properties" (one per field, in field order, each with its
// "title", "description" and "default"), "required", "title" and "description"; nested
// models and enumerations are defined once under "$defs" at the top and referred to as
// {"$ref": "#/$defs/Name"}; an enumeration's definition holds its "enum" values; an
// optional field is {"anyOf": [..., {"type": "null"}]}. Members of every schema object
// are in alphabetical order, except the property names, which keep the field order.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/declare.hpp"
#include "vesk_server_plugins/handler/model/type_info.hpp"

namespace vesk_server_plugins::handler::model {

// A new schema of the model.
Json model_json_schema(const ModelInfo& model);

// The schema of a type as a field of a model holds it; the definitions it refers to are
// added to `defs` (an object). `constraints` are the field's bounds.
Json type_json_schema(const TypeInfo& type, Json& defs, const Constraints* constraints = nullptr);

// Orders the members of every schema object alphabetically, except the members of a
// "properties" object and everything inside "default", "enum" and "examples".
Json sort_schema(const Json& schema);

// The schema of a C++ model, computed once. Callers that change it take a copy.
template <Model T>
const Json& json_schema() {
    static const Json schema = model_json_schema(model_info<T>());
    return schema;
}

}  // namespace vesk_server_plugins::handler::model
