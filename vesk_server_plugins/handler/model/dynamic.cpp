/*
 * Validates JSON against type and model descriptions held as run-time data, and keeps the result
 * as JSON rather than in C++ structs. validate_value is the centre: it switches on the type's
 * kind, writes the accepted value to `out` and recurses into elements, optionals and unions. A
 * nested model goes through its own `validate` function, which for one built by make_model leads
 * to validate_fields and from there back to validate_value. Errors gather in the one
 * ValidationContext passed along. DynamicModel::parse runs the same field pass and also records
 * which fields the input held.
 */
#include "vesk_server_plugins/handler/model/dynamic.hpp"

#include "vesk_server_plugins/handler/model/scalars.hpp"

namespace vesk_server_plugins::handler::model {

namespace {

// Whether the input is an object (a dict) or an array (a list); the error otherwise.
bool read_dict(const Json& input, ValidationContext& context) {
    if (input.is_object()) return true;
    add_not_a_dict(context);
    return false;
}
bool read_list(const Json& input, ValidationContext& context) {
    if (input.is_array()) return true;
    add_not_a_list(context);
    return false;
}

// Validates one element of a container at its place (a member's key or an item's
// index), where its errors are located.
template <class Place>
bool validate_at(const Place& place, const TypeInfo& type, const Json& value, Json& item, ValidationContext& context) {
    LocScope loc(context, place);
    return validate_value(type, value, item, context);
}

// Tries the alternatives in declared order and takes the first that accepts, so their order
// decides when several would. Under an already strict context there is only the strict pass.
bool validate_union(const TypeInfo& type, const Json& input, Json& out, ValidationContext& context) {
    const std::size_t before = context.error_count();
    const bool outer_strict = context.strict;
    // Exact matches first, so "5" stays a text in a union of text and integer; the lax
    // pass then reports its own errors.
    for (int pass = 0; pass < (outer_strict ? 1 : 2); ++pass) {
        // Drops the strict pass's errors, so a failed union reports each alternative once, not
        // twice.
        if (pass == 1) context.truncate_errors(before);
        StrictScope scope(context, outer_strict || pass == 0);
        for (const auto& alternative : type.args) {
            // The alternative's type text becomes part of the error location, which tells apart
            // the errors of different alternatives for the same input.
            const std::string tag = type_text(*alternative);
            LocScope loc(context, tag);
            if (validate_value(*alternative, input, out, context)) {
                // Alternatives that failed before this one have left errors in the context; they
                // must go, or callers that compare error counts would see a failure.
                context.truncate_errors(before);
                return true;
            }
        }
    }
    return false;
}

// The model's `validate` gives back a value even when it fails, so success is read from the error
// count. Comparing with the count on entry, not with zero, keeps errors of earlier fields from
// failing this one.
bool validate_model_value(const ModelInfo& model, const Json& input, Json& out, ValidationContext& context) {
    const std::size_t before = context.error_count();
    out = model.validate(input, context);
    return context.error_count() == before;
}

// Walks the declared fields, not the input, so input keys that match no field are dropped. Once
// the input is an object, the result holds every field: a missing required one or one that failed
// is null, with its error in the context. `set` may be null when the caller does not need to know
// which fields were given.
Json validate_fields(const ModelInfo& model, const Json& input, ValidationContext& context, std::vector<bool>* set) {
    if (!input.is_object()) {
        add_not_an_object(context);
        return Json::object();
    }
    Json out = Json::object();
    if (set != nullptr) set->assign(model.fields.size(), false);
    for (std::size_t i = 0; i < model.fields.size(); ++i) {
        const auto& field = model.fields[i];
        // Input is looked up and errors are located by key(), while the result is stored under
        // `name`; the two differ for a field with an alias.
        const auto it = input.find(field.key());
        LocScope loc(context, field.key());
        if (it == input.end()) {
            if (field.required) {
                add_missing(context);
                out[field.name] = nullptr;
            } else {
                // The default is copied as it stands, without being validated against the field's
                // type or constraints.
                out[field.name] = field.default_value;
            }
            continue;
        }
        // Marked before validation, so an explicit null or a refused value still counts as given.
        if (set != nullptr) (*set)[i] = true;
        Json value;
        const Constraints* constraints = field.constraints.empty() ? nullptr : &field.constraints;
        if (!validate_value(*field.type, *it, value, context, constraints)) value = nullptr;
        out[field.name] = std::move(value);
    }
    return out;
}

}  // namespace

const char* json_type_name(const Json& value) noexcept {
    switch (value.type()) {
        case Json::value_t::string: return "str";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "int";
        case Json::value_t::number_float: return "float";
        case Json::value_t::boolean: return "bool";
        case Json::value_t::object: return "dict";
        case Json::value_t::array: return "list";
        default: return "NoneType";
    }
}

// On false, `out` is not to be used: a dict or model may have written a partial result there,
// while a list or tuple leaves it untouched. `constraints` reach texts, numbers and list lengths,
// also through an optional, but are not handed on to elements or union alternatives.
bool validate_value(const TypeInfo& type, const Json& input, Json& out, ValidationContext& context,
                    const Constraints* constraints) {
    switch (type.kind) {
        case TypeKind::Any:
            out = input;
            return true;
        case TypeKind::Null:
            if (!read_null(input, context)) return false;
            out = nullptr;
            return true;
        case TypeKind::String: {
            std::string value;
            if (!read_string(input, value, context) || !check_string(value, constraints, context)) return false;
            out = std::move(value);
            return true;
        }
        case TypeKind::Integer: {
            std::int64_t value = 0;
            if (!read_integer(input, value, context) || !check_integer(value, constraints, context)) return false;
            out = value;
            return true;
        }
        case TypeKind::Number: {
            double value = 0;
            if (!read_number(input, value, context) || !check_number(value, constraints, context)) return false;
            out = value;
            return true;
        }
        case TypeKind::Boolean: {
            bool value = false;
            if (!read_boolean(input, value, context)) return false;
            out = value;
            return true;
        }
        case TypeKind::DateTime: {
            DateTime value;
            if (!read_datetime(input, value, context)) return false;
            // The result is the rewritten text, not the input's own, so equal date-times written
            // differently can come out alike.
            out = value.to_string();
            return true;
        }
        // No JSON value can be an upload, so this kind refuses every input; a text gives "Expected
        // UploadFile, got <class 'str'>".
        case TypeKind::File:
            add_value_error(context, std::string("Expected UploadFile, got <class '") + json_type_name(input) + "'>");
            return false;
        case TypeKind::Object:
            if (!read_dict(input, context)) return false;
            out = input;
            return true;
        case TypeKind::Dict: {
            if (!read_dict(input, context)) return false;
            bool ok = true;
            Json result = Json::object();
            for (const auto& [key, value] : input.items()) {
                Json item;
                // args[0] is the type of the values; keys are taken as they are. A bad member does
                // not stop the loop, so one run reports the errors of all members.
                if (validate_at(key, *type.args[0], value, item, context)) {
                    result[key] = std::move(item);
                } else {
                    ok = false;
                }
            }
            out = std::move(result);
            return ok;
        }
        case TypeKind::List: {
            if (!read_list(input, context)) return false;
            bool ok = true;
            Json result = Json::array();
            for (std::size_t i = 0; i < input.size(); ++i) {
                Json item;
                if (validate_at(i, *type.args[0], input[i], item, context)) {
                    result.push_back(std::move(item));
                } else {
                    ok = false;
                }
            }
            // The length is checked only once every item has passed, so item errors are not joined
            // by a length error.
            if (!ok) return false;
            if (!check_list_length(result.size(), constraints, context)) return false;
            out = std::move(result);
            return true;
        }
        case TypeKind::Tuple: {
            if (!read_list(input, context)) return false;
            // Must come before the loop, which uses the input's index to pick from type.args.
            if (input.size() != type.args.size()) {
                context.add_error("tuple_length", "Tuple should have " + std::to_string(type.args.size()) +
                                                      " items, not " + std::to_string(input.size()));
                return false;
            }
            bool ok = true;
            Json result = Json::array();
            for (std::size_t i = 0; i < input.size(); ++i) {
                Json item;
                // validate_at stands left of `&&` so that it still runs after an earlier item
                // failed; swapped, the later items' errors would be lost.
                ok = validate_at(i, *type.args[i], input[i], item, context) && ok;
                result.push_back(std::move(item));
            }
            if (ok) out = std::move(result);
            return ok;
        }
        case TypeKind::Optional:
            if (input.is_null()) {
                out = nullptr;
                return true;
            }
            return validate_value(*type.args[0], input, out, context, constraints);
        case TypeKind::Union:
            return validate_union(type, input, out, context);
        case TypeKind::Enum: {
            for (const auto& value : type.enumeration->values) {
                // The JSON library's == holds across number types, so the types are compared as
                // well: 1.0 does not match an enum value 1.
                if (value == input && value.type() == input.type()) {
                    out = value;
                    return true;
                }
            }
            context.add_error("enum", enum_expected_message(type.enumeration->values));
            return false;
        }
        case TypeKind::Model:
            return validate_model_value(*type.model, input, out, context);
    }
    // Every case above returns, so only a kind outside them gets here, and its input is accepted
    // unchanged.
    out = input;
    return true;
}

ModelRef make_model(std::string name, std::vector<FieldInfo> fields, std::optional<std::string> description,
                    std::string qualified_name) {
    auto model = std::make_shared<ModelInfo>();
    // Has to run before `name` is moved from on the next line, since it falls back to a copy of
    // it.
    model->qualified_name = qualified_name.empty() ? name : std::move(qualified_name);
    model->name = std::move(name);
    model->description = std::move(description);
    // Sharing ownership in the lambda below would make the model keep itself alive forever. With a
    // raw pointer, a copy of `validate` must not be called after the model is gone.
    model->fields = std::move(fields);
    // The validator refers to the model it belongs to without owning it.
    const ModelInfo* self = model.get();
    model->validate = [self](const Json& input, ValidationContext& context) {
        return validate_fields(*self, input, context, nullptr);
    };
    return model;
}

FieldInfo make_field(std::string name, TypeRef type, std::optional<std::string> description) {
    FieldInfo field;
    field.name = std::move(name);
    field.type = std::move(type);
    field.required = true;
    field.description = std::move(description);
    return field;
}

// Builds on the required form and then turns `required` off; a null default is therefore a real
// default, not the absence of one.
FieldInfo make_field(std::string name, TypeRef type, Json default_value, std::optional<std::string> description) {
    FieldInfo field = make_field(std::move(name), std::move(type), std::move(description));
    field.required = false;
    field.default_value = std::move(default_value);
    return field;
}

// Returns an instance only after raise_if_errors has seen the finished context, unlike the
// overload below.
DynamicModel DynamicModel::parse(ModelRef model, const Json& input, Json loc_prefix) {
    ValidationContext context(std::move(loc_prefix));
    auto instance = parse(std::move(model), input, context);
    context.raise_if_errors();
    return instance;
}

// Gives an instance even when validation failed, with null in the refused fields, so the caller
// has to look at the context's errors before using it.
DynamicModel DynamicModel::parse(ModelRef model, const Json& input, ValidationContext& context) {
    std::vector<bool> set;
    Json values = validate_fields(*model, input, context, &set);
    return DynamicModel(std::move(model), std::move(values), std::move(set));
}

// Takes the field's name, not its alias, and gives false for an unknown one. The bound on set_
// matters when the input was no object: validate_fields then leaves the flags empty.
bool DynamicModel::is_set(const std::string& field_name) const {
    for (std::size_t i = 0; i < model_->fields.size() && i < set_.size(); ++i) {
        if (model_->fields[i].name == field_name) return set_[i];
    }
    return false;
}

}  // namespace vesk_server_plugins::handler::model
