#include "vesk_server_plugins/handler/schema.hpp"

namespace vesk_server_plugins::handler {

using vesk_core::Json;
using model::TypeKind;

Json BaseSchemaExtractor::get_type_schema(const model::TypeRef& type) const {
    if (!type) return Json{{"type", "any"}};
    switch (type->kind) {
        case TypeKind::Model: {
            if (!type->model->plain_record) {
                Json schema = model::model_json_schema(*type->model);
                add_types_to_refs(schema);
                return schema;
            }
            Json properties = Json::object();
            for (const auto& field : type->model->fields) properties[field.name] = get_type_schema(field.type);
            return Json{{"type", "object"}, {"properties", std::move(properties)}};
        }
        case TypeKind::List: return Json{{"type", "array"}, {"items", get_type_schema(type->args[0])}};
        case TypeKind::Optional: return get_type_schema(type->args[0]);
        case TypeKind::String: return Json{{"type", "string"}};
        case TypeKind::Integer: return Json{{"type", "integer"}};
        case TypeKind::Number: return Json{{"type", "number"}};
        case TypeKind::Boolean: return Json{{"type", "boolean"}};
        case TypeKind::Object: return Json{{"type", "object"}};
        default: return Json{{"type", "any"}};
    }
}

void BaseSchemaExtractor::add_types_to_refs(Json& schema, const Json* root) {
    if (!schema.is_object()) return;
    const Json& resolved_root = root != nullptr ? *root : schema;
    const auto type_reference = [&](Json& object) {
        const auto ref = object.find("$ref");
        if (ref == object.end() || object.contains("type")) return;
        const bool is_enum = ref->is_string() && is_enum_ref(resolved_root, ref->get<std::string>());
        object["type"] = is_enum ? "string" : "object";
    };
    type_reference(schema);
    if (auto items = schema.find("items"); items != schema.end() && items->is_object()) type_reference(*items);
    for (auto it = schema.begin(); it != schema.end(); ++it) {
        Json& value = it.value();
        if (value.is_object()) {
            add_types_to_refs(value, &resolved_root);
        } else if (value.is_array()) {
            for (auto& element : value) {
                if (element.is_object()) add_types_to_refs(element, &resolved_root);
            }
        }
    }
}

bool BaseSchemaExtractor::is_enum_ref(const Json& schema, const std::string& ref_path) {
    if (ref_path.rfind("#/", 0) != 0) return false;
    std::size_t start = ref_path.find_first_not_of("#/");
    if (start == std::string::npos) return schema.is_object() && schema.contains("enum");
    const Json* target = &schema;
    while (start <= ref_path.size()) {
        std::size_t end = ref_path.find('/', start);
        if (end == std::string::npos) end = ref_path.size();
        const std::string piece = ref_path.substr(start, end - start);
        if (!target->is_object()) return false;
        const auto it = target->find(piece);
        if (it == target->end()) return false;
        target = &*it;
        start = end + 1;
    }
    return target->is_object() && target->contains("enum");
}

Json BaseSchemaExtractor::get_param_constraints(const Parameter&) const { return Json::object(); }

Json BaseSchemaExtractor::get_route_parameters(const RouteHandler& handler) const {
    Json out = Json::object();
    for (const auto& parameter : handler.parameters()) {
        if (parameter.name == "self") continue;
        Json record{{"name", parameter.name},
                    {"required", !parameter.has_default},
                    {"schema", get_type_schema(parameter.type)}};
        const Json constraints = get_param_constraints(parameter);
        for (auto it = constraints.begin(); it != constraints.end(); ++it) record[it.key()] = it.value();
        out[parameter.name] = std::move(record);
    }
    return out;
}

std::optional<Json> BaseSchemaExtractor::get_request_body(const RouteHandler& handler) const {
    for (const auto& parameter : handler.parameters()) {
        if (parameter.name != "request") continue;
        if (parameter.type && parameter.type->kind == TypeKind::Model && !parameter.type->model->plain_record) {
            return get_type_schema(parameter.type);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

Json BaseSchemaExtractor::get_response_schema(const RouteHandler& handler) const {
    const auto& result = handler.result_type();
    if (result && result->kind == TypeKind::Tuple && result->args.size() == 2) {
        return Json{{"type", "object"},
                    {"properties", {{"data", get_type_schema(result->args[0])}, {"meta", get_type_schema(result->args[1])}}}};
    }
    return get_type_schema(result);
}

}  // namespace vesk_server_plugins::handler
