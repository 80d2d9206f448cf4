#pragma once
// Describing route handlers in JSON Schema for the route catalogue: the schema of a
// declared type, the parameters, the request body and the response of a handler.
//
// A type that is not described gets {"type": "any"}. In the schema of a model every
// reference object carries a "type": "string" when it names an enumeration, "object"
// otherwise.
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/route_handler.hpp"

namespace vesk_server_plugins::handler {

class SchemaExtractor {
public:
    virtual ~SchemaExtractor() = default;
    // A null type stands for "any".
    virtual vesk_core::Json get_type_schema(const model::TypeRef& type) const = 0;
    virtual vesk_core::Json get_param_constraints(const Parameter& parameter) const = 0;
    // Parameter name -> {"name", "required", "schema", constraints...}, in order.
    virtual vesk_core::Json get_route_parameters(const RouteHandler& handler) const = 0;
    // The schema of the parameter named "request" when it is a validated record.
    virtual std::optional<vesk_core::Json> get_request_body(const RouteHandler& handler) const = 0;
    virtual vesk_core::Json get_response_schema(const RouteHandler& handler) const = 0;
};

class BaseSchemaExtractor : public SchemaExtractor {
public:
    vesk_core::Json get_type_schema(const model::TypeRef& type) const override;
    vesk_core::Json get_param_constraints(const Parameter& parameter) const override;
    vesk_core::Json get_route_parameters(const RouteHandler& handler) const override;
    std::optional<vesk_core::Json> get_request_body(const RouteHandler& handler) const override;
    vesk_core::Json get_response_schema(const RouteHandler& handler) const override;

    // Adds "type" to every reference object below `schema` that has none, resolving
    // the references against `root` (the schema itself when null).
    static void add_types_to_refs(vesk_core::Json& schema, const vesk_core::Json* root = nullptr);
    // Whether `ref_path` ("#/$defs/Name") names an object with an "enum" member in
    // `schema`; a path that does not begin with "#/" or does not resolve is no enum.
    static bool is_enum_ref(const vesk_core::Json& schema, const std::string& ref_path);
};

}  // namespace vesk_server_plugins::handler
