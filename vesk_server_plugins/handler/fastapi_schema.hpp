#pragma once
// The schema extractor of the HTTP handler: describes a plain data record through a
// model made from it (every field required), and lists the location and bounds of
// query and path parameters.
#include "vesk_server_plugins/handler/schema.hpp"

namespace vesk_server_plugins::handler {

class FastApiSchemaExtractor : public BaseSchemaExtractor {
public:
    vesk_core::Json get_type_schema(const model::TypeRef& type) const override;
    vesk_core::Json get_param_constraints(const Parameter& parameter) const override;
};

}  // namespace vesk_server_plugins::handler
