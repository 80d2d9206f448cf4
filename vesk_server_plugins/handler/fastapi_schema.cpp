/*
 * Adds to the base extractor what the HTTP side describes differently: plain records, and the
 * marker of a query or path parameter. Types of other kinds go to the base class unchanged.
 */
#include "vesk_server_plugins/handler/fastapi_schema.hpp"

namespace vesk_server_plugins::handler {

using vesk_core::Json;

Json FastApiSchemaExtractor::get_type_schema(const model::TypeRef& type) const {
    // Only field names and types are copied into the new model, so whatever else a record's field
    // carries does not reach the schema. The record's name, description and qualified name are
    // kept.
    if (type && type->kind == model::TypeKind::Model && type->model->plain_record) {
        std::vector<model::FieldInfo> fields;
        for (const auto& field : type->model->fields) {
            fields.push_back(model::make_field(field.name, field.type));
        }
        const auto made = model::make_model(type->model->name, std::move(fields), type->model->description,
                                            type->model->qualified_name);
        Json schema = model::model_json_schema(*made);
        add_types_to_refs(schema);
        return schema;
    }
    return BaseSchemaExtractor::get_type_schema(type);
}

Json FastApiSchemaExtractor::get_param_constraints(const Parameter& parameter) const {
    Json out = Json::object();
    if (!parameter.marker) return out;
    const ParamMarker& marker = *parameter.marker;
    // Null means that a bound is unset, so a bound of 0 is still written: gt = 0 gives
    // "exclusiveMinimum": 0.
    if (!marker.gt.is_null()) out["exclusiveMinimum"] = marker.gt;
    if (!marker.ge.is_null()) out["minimum"] = marker.ge;
    if (!marker.lt.is_null()) out["exclusiveMaximum"] = marker.lt;
    if (!marker.le.is_null()) out["maximum"] = marker.le;
    if (marker.min_length) out["minLength"] = *marker.min_length;
    if (marker.max_length) out["maxLength"] = *marker.max_length;
    if (marker.regex) out["pattern"] = *marker.regex;
    if (marker.min_items) out["minItems"] = *marker.min_items;
    if (marker.max_items) out["maxItems"] = *marker.max_items;
    if (marker.enum_values) out["enum"] = Json(*marker.enum_values);
    // Unlike the bounds, a missing description is written out, as null.
    const Json description = marker.description ? Json(*marker.description) : Json(nullptr);
    if (marker.location == ParamMarker::Location::Query) {
        out["in"] = "query";
        // Written even when null; a path parameter gets "required" instead and no default.
        out["default"] = marker.default_value;
        out["description"] = description;
    } else {
        out["in"] = "path";
        out["required"] = true;
        out["description"] = description;
    }
    return out;
}

}  // namespace vesk_server_plugins::handler
