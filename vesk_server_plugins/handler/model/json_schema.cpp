/*
 * Turns the run-time type descriptions of models into JSON Schema. Two functions call each other:
 * one writes a model as an object schema field by field, the other maps a single type to its
 * schema and goes back to the first for a nested model. Both share one table of definitions, which
 * gives each named model or enumeration a name on first sight and answers later uses with a
 * reference. The whole-model entry point puts the collected definitions beside the root's own
 * members and sorts last, so the definitions are ordered too. The single-type entry point leaves
 * its result unsorted and writes the definitions into the caller's object.
 */
#include "vesk_server_plugins/handler/model/json_schema.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vesk_server_plugins::handler::model {

namespace {

// Definitions being built for one schema, with the names handed out so far.
struct Definitions {
    // A reference to the caller's object, which must outlive this struct; schema_of adds finished
    // definitions to it directly.
    Json& defs;
    // Keyed by the address of the ModelInfo or EnumInfo, so two separately built descriptions
    // count as different types even when their names are equal.
    std::map<const void*, std::string> names;

    // The definition name for a named type; a second type of the same name gets its
    // dotted path instead, so two definitions never overwrite each other.
    std::pair<std::string, bool> name_for(const void* identity, const std::string& name, const std::string& qualified) {
        // The flag tells the caller whether it must still write the definition; false means that
        // it exists or is being built further up the call stack.
        if (auto it = names.find(identity); it != names.end()) return {it->second, false};
        std::string chosen = name;
        for (const auto& [other, used] : names) {
            if (used == chosen) {
                chosen = qualified;
                // With "Item" taken, a second type whose dotted path is "shop.cart.Item" becomes
                // "shop_cart_Item".
                std::replace(chosen.begin(), chosen.end(), '.', '_');
                break;
            }
        }
        names.emplace(identity, chosen);
        return {chosen, true};
    }
};

// Declared ahead because model_definition and schema_of call each other.
Json schema_of(const TypeInfo& type, Definitions& definitions, const Constraints* constraints);

// Builds the object schema of one model without looking at its name in the table; the caller
// decides whether the result is the root or an entry in the definitions.
Json model_definition(const ModelInfo& model, Definitions& definitions) {
    Json properties = Json::object();
    Json required = Json::array();
    for (const auto& field : model.fields) {
        // A null pointer stands for "no bounds" throughout schema_of, so an empty set is passed as
        // null.
        const Constraints* constraints = field.constraints.empty() ? nullptr : &field.constraints;
        Json schema = schema_of(*field.type, definitions, constraints);
        // A null default is still written, as "default": null. A default that comes from a factory
        // is left out, since default_value does not describe it.
        if (!field.required && !field.has_default_factory) schema["default"] = field.default_value;
        if (field.description) schema["description"] = *field.description;
        // A reference names a definition that carries its own title.
        if (field.type->kind != TypeKind::Model && field.type->kind != TypeKind::Enum) {
            schema["title"] = field_title(field.key());
        }
        properties[field.key()] = std::move(schema);
        if (field.required) required.push_back(field.key());
    }
    Json out = Json::object();
    if (model.description) out["description"] = *model.description;
    out["properties"] = std::move(properties);
    // Left out when no field is required, rather than written as an empty list.
    if (!required.empty()) out["required"] = std::move(required);
    out["title"] = model.name;
    out["type"] = "object";
    return out;
}

Json reference(const std::string& name) { return Json{{"$ref", "#/$defs/" + name}}; }

// A null bound means that the bound is not set. For example, gt 0 with le 10 gives
// "exclusiveMinimum": 0 and "maximum": 10.
void add_number_bounds(Json& schema, const Constraints* constraints) {
    if (constraints == nullptr) return;
    if (!constraints->gt.is_null()) schema["exclusiveMinimum"] = constraints->gt;
    if (!constraints->ge.is_null()) schema["minimum"] = constraints->ge;
    if (!constraints->lt.is_null()) schema["exclusiveMaximum"] = constraints->lt;
    if (!constraints->le.is_null()) schema["maximum"] = constraints->le;
}

// Maps one type to its schema by recursion. The bounds belong to this level only: elements of
// lists, dicts, tuples and unions get none, while an Optional hands them to its single inner type.
Json schema_of(const TypeInfo& type, Definitions& definitions, const Constraints* constraints) {
    switch (type.kind) {
        case TypeKind::Any: return Json::object();
        case TypeKind::Null: return Json{{"type", "null"}};
        case TypeKind::String: {
            Json schema{{"type", "string"}};
            if (constraints != nullptr) {
                if (constraints->min_length) schema["minLength"] = *constraints->min_length;
                if (constraints->max_length) schema["maxLength"] = *constraints->max_length;
                if (constraints->pattern) schema["pattern"] = constraints->pattern->pattern();
            }
            return schema;
        }
        case TypeKind::Integer: {
            Json schema{{"type", "integer"}};
            add_number_bounds(schema, constraints);
            return schema;
        }
        case TypeKind::Number: {
            Json schema{{"type", "number"}};
            add_number_bounds(schema, constraints);
            return schema;
        }
        case TypeKind::Boolean: return Json{{"type", "boolean"}};
        case TypeKind::DateTime: return Json{{"format", "date-time"}, {"type", "string"}};
        case TypeKind::File: return Json{{"type", "string"}, {"format", "binary"}};
        case TypeKind::Object: return Json{{"type", "object"}};
        case TypeKind::Dict: {
            // Values of any type need no "additionalProperties", so this comes out the same as a
            // plain Object.
            if (type.args[0]->kind == TypeKind::Any) return Json{{"type", "object"}};
            return Json{{"additionalProperties", schema_of(*type.args[0], definitions, nullptr)}, {"type", "object"}};
        }
        case TypeKind::List: {
            Json schema{{"items", schema_of(*type.args[0], definitions, nullptr)}, {"type", "array"}};
            // On a list the length bounds count items, not characters: max_length 5 on a list of
            // strings gives "maxItems": 5 and leaves the string schema unbounded.
            if (constraints != nullptr) {
                if (constraints->min_length) schema["minItems"] = *constraints->min_length;
                if (constraints->max_length) schema["maxItems"] = *constraints->max_length;
            }
            return schema;
        }
        case TypeKind::Tuple: {
            Json items = Json::array();
            for (const auto& element : type.args) items.push_back(schema_of(*element, definitions, nullptr));
            // Equal minimum and maximum fix the length, and "prefixItems" gives each position its
            // own schema.
            return Json{{"maxItems", type.args.size()},
                        {"minItems", type.args.size()},
                        {"prefixItems", std::move(items)},
                        {"type", "array"}};
        }
        case TypeKind::Optional: {
            const TypeInfo& inner = *type.args[0];
            // Any already admits null and Null is nothing else, so a further null alternative
            // would add nothing.
            if (inner.kind == TypeKind::Any || inner.kind == TypeKind::Null) return schema_of(inner, definitions, nullptr);
            Json alternatives = Json::array();
            // A union inside an Optional is flattened: Optional of (integer or string) gives one
            // "anyOf" of integer, string and null, not an "anyOf" within another.
            if (inner.kind == TypeKind::Union) {
                for (const auto& alternative : inner.args) {
                    alternatives.push_back(schema_of(*alternative, definitions, nullptr));
                }
            } else {
                alternatives.push_back(schema_of(inner, definitions, constraints));
            }
            alternatives.push_back(Json{{"type", "null"}});
            return Json{{"anyOf", std::move(alternatives)}};
        }
        case TypeKind::Union: {
            Json alternatives = Json::array();
            for (const auto& alternative : type.args) {
                alternatives.push_back(schema_of(*alternative, definitions, nullptr));
            }
            return Json{{"anyOf", std::move(alternatives)}};
        }
        case TypeKind::Enum: {
            const EnumInfo& enumeration = *type.enumeration;
            auto [name, fresh] = definitions.name_for(&enumeration, enumeration.name, enumeration.qualified_name);
            if (fresh) {
                Json definition = Json::object();
                if (enumeration.description) definition["description"] = *enumeration.description;
                definition["enum"] = enumeration.values;
                definition["title"] = enumeration.name;
                // all_of is true for an empty list, so the first test is needed to give an
                // enumeration without values the type "string".
                const bool numbers = !enumeration.values.empty() &&
                                     std::all_of(enumeration.values.begin(), enumeration.values.end(),
                                                 [](const Json& v) { return v.is_number_integer(); });
                definition["type"] = numbers ? "integer" : "string";
                definitions.defs[name] = std::move(definition);
            }
            return reference(name);
        }
        case TypeKind::Model: {
            const ModelInfo& model = *type.model;
            auto [name, fresh] = definitions.name_for(&model, model.name, model.qualified_name);
            if (fresh) {
                // Reserve the place first: a model that refers to itself stops here.
                definitions.defs[name] = Json::object();
                // The right side is evaluated before defs[name] is looked up, so definitions that
                // the nested call adds cannot invalidate the target of the assignment.
                definitions.defs[name] = model_definition(model, definitions);
            }
            return reference(name);
        }
    }
    // Every case above returns, so only a kind value without a case gets here; it yields a schema
    // without limits.
    return Json::object();
}

// Under these keys stands data rather than schemas, so its members and items must come through
// unchanged.
bool keeps_order(const std::string& key) { return key == "default" || key == "enum" || key == "examples"; }

// Rebuilds the value with sorted members. Arrays keep their item order and pass their own key
// down, so the schemas inside an "anyOf" are sorted while the names in "required" stay as they
// are.
Json sort_value(const Json& value, const std::string& parent_key) {
    if (value.is_array()) {
        if (keeps_order(parent_key)) return value;
        Json out = Json::array();
        for (const auto& item : value) out.push_back(sort_value(item, parent_key));
        return out;
    }
    if (!value.is_object()) return value;
    if (keeps_order(parent_key)) return value;
    std::vector<std::string> keys;
    keys.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
    // Under "properties" the keys are field names, whose order is kept; the schema below each name
    // is sorted again by the recursive call.
    if (parent_key != "properties") std::sort(keys.begin(), keys.end());
    Json out = Json::object();
    for (const auto& key : keys) out[key] = sort_value(value.at(key), key);
    return out;
}

}  // namespace

// Anything but an object in `defs` is replaced by an empty object first; an existing object is
// added to.
Json type_json_schema(const TypeInfo& type, Json& defs, const Constraints* constraints) {
    if (!defs.is_object()) defs = Json::object();
    Definitions definitions{defs, {}};
    return schema_of(type, definitions, constraints);
}

Json model_json_schema(const ModelInfo& model) {
    Json defs = Json::object();
    Definitions definitions{defs, {}};
    // Takes the root's name before any field is visited, so a different nested type of the same
    // name falls back to its dotted path.
    definitions.names.emplace(&model, model.name);
    Json body = model_definition(model, definitions);
    defs.erase(model.name);
    Json out = Json::object();
    if (!defs.empty()) out["$defs"] = std::move(defs);
    for (auto it = body.begin(); it != body.end(); ++it) out[it.key()] = it.value();
    return sort_schema(out);
}

Json sort_schema(const Json& schema) { return sort_value(schema, std::string()); }

}  // namespace vesk_server_plugins::handler::model
