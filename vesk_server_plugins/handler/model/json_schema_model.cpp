/*
 * Builds a run-time model from a JSON Schema object. Each property becomes a field: nested objects
 * with properties of their own become nested models through a recursive call, and everything else
 * is reduced to a simple type. Where "type" is missing or unknown the result is a string, while a
 * malformed structure, such as "properties" that is not an object, throws std::invalid_argument
 * and no model is returned.
 */
#include "vesk_server_plugins/handler/model/json_schema_model.hpp"

#include <set>
#include <stdexcept>

#include "vesk_server_plugins/handler/model/dynamic.hpp"

namespace vesk_server_plugins::handler::model {

namespace {

// Null, false, an empty text and an empty list all count as "no type given". An empty object is
// handled later, in simple_type.
bool is_empty_type(const Json& type) {
    return type.is_null() || (type.is_boolean() && !type.get<bool>()) ||
           (type.is_string() && type.get_ref<const std::string&>().empty()) || (type.is_array() && type.empty());
}

// Returns a reference into `schema` or to `fallback` itself, so both must outlive the result; the
// callers therefore pass static constants.
const Json& member_or(const Json& schema, const char* key, const Json& fallback) {
    const auto it = schema.find(key);
    return it == schema.end() ? fallback : *it;
}

// Reads only "type" and, for arrays, "items". Properties are not looked at here, so an object
// stays a plain object without fields.
TypeRef simple_type(const Json& schema) {
    static const Json kNull;
    static const Json kEmptyObject = Json::object();
    // A copy, not a reference, because a list of types is replaced below by the entry chosen from
    // it.
    Json type = member_or(schema, "type", kNull);
    if (is_empty_type(type)) return string_type();
    if (type.is_array()) {
        Json chosen;
        // The first entry other than "null" wins: ["null", "integer"] gives an integer, and
        // ["null"] alone gives a string. Whether the field may be null is decided in build, from
        // the required names.
        for (const auto& entry : type) {
            if (!(entry.is_string() && entry.get_ref<const std::string&>() == "null")) {
                chosen = entry;
                break;
            }
        }
        if (chosen.is_null()) return string_type();
        type = chosen;
    }
    if (type.is_object()) {
        if (type.empty()) return string_type();
        throw std::invalid_argument("Unsupported schema type: " + type.dump());
    }
    if (!type.is_string()) return string_type();
    const auto& name = type.get_ref<const std::string&>();
    if (name == "array") {
        const Json& items = member_or(schema, "items", kEmptyObject);
        if (!items.is_object()) throw std::invalid_argument("Array items must be an object schema");
        // Items without any description are taken as strings, in line with the fallback for a
        // missing type.
        if (items.empty()) return list_of(string_type());
        return list_of(simple_type(items));
    }
    if (name == "string") return string_type();
    if (name == "integer") return integer_type();
    if (name == "number") return number_type();
    if (name == "boolean") return boolean_type();
    if (name == "object") return object_type();
    if (name == "null") return null_type();
    return string_type();
}

ModelRef build(const std::string& name, const Json& schema);

// Finds the properties that need a model of their own and leaves the rest to simple_type. Nested
// models are named after the enclosing model, an underscore and the title-cased property, with
// "Item" added for list elements, so the path shows in the name.
TypeRef field_type(const Json& schema, const std::string& property, const std::string& model_name) {
    static const Json kNull;
    static const Json kEmptyObject = Json::object();
    const Json& type = member_or(schema, "type", kNull);
    // A schema with properties but no type counts as an object. A list such as ["object", "null"]
    // does not, and ends as a plain object in simple_type.
    const bool object_type_named = type.is_null() || (type.is_string() && type.get_ref<const std::string&>() == "object");
    if (schema.contains("properties") && object_type_named) {
        return model_type(build(model_name + "_" + title_case(property), schema));
    }
    if (type.is_string() && type.get_ref<const std::string&>() == "array") {
        const Json& items = member_or(schema, "items", kEmptyObject);
        if (!items.is_object()) throw std::invalid_argument("Array items must be an object schema");
        const Json& item_type = member_or(items, "type", kNull);
        // Here the type must be named: items that have properties but no "type" go to simple_type
        // and become strings.
        if (item_type.is_string() && item_type.get_ref<const std::string&>() == "object" && items.contains("properties")) {
            return list_of(model_type(build(model_name + "_" + title_case(property) + "Item", items)));
        }
        return list_of(items.empty() ? string_type() : simple_type(items));
    }
    return simple_type(schema);
}

// Checks the shape of the schema before reading it, then makes the fields in the order in which
// the properties are iterated.
ModelRef build(const std::string& name, const Json& schema) {
    if (!schema.is_object()) throw std::invalid_argument("The schema of " + name + " is not an object");
    static const Json kEmptyObject = Json::object();
    static const Json kEmptyArray = Json::array();
    const Json& properties = member_or(schema, "properties", kEmptyObject);
    if (!properties.is_object()) throw std::invalid_argument("The properties of " + name + " are not an object");
    const Json& required_list = member_or(schema, "required", kEmptyArray);
    if (!required_list.is_array()) throw std::invalid_argument("The required names of " + name + " are not a list");
    // A set, so repeated names do no harm; a required name that has no property is never looked up
    // and adds no field.
    std::set<std::string> required;
    for (const auto& entry : required_list) {
        if (!entry.is_string()) throw std::invalid_argument("The required names of " + name + " are not texts");
        required.insert(entry.get<std::string>());
    }
    std::vector<FieldInfo> fields;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const std::string& property = it.key();
        const Json& property_schema = it.value();
        if (!property_schema.is_object()) {
            throw std::invalid_argument("The schema of property " + property + " is not an object");
        }
        TypeRef type = field_type(property_schema, property, name);
        std::optional<std::string> description;
        if (auto d = property_schema.find("description"); d != property_schema.end() && d->is_string()) {
            description = d->get<std::string>();
        }
        if (required.count(property) != 0) {
            fields.push_back(make_field(property, std::move(type), std::move(description)));
        } else {
            Json default_value = property_schema.value("default", Json());
            // Optional lets the null that stands in for a missing default pass as a value. An
            // integer property with "default": 5 that is not required becomes an optional integer
            // with default 5; without a default it gets null.
            fields.push_back(make_field(property, optional_of(std::move(type)), std::move(default_value),
                                        std::move(description)));
        }
    }
    return make_model(name, std::move(fields));
}

}  // namespace

ModelRef model_from_json_schema(const std::string& name, const Json& schema) { return build(name, schema); }

}  // namespace vesk_server_plugins::handler::model
