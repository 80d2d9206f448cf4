#pragma once
// Models made at run time: from a list of field descriptions (the MCP bridge's argument
// and filtered models), or from a JSON Schema (json_schema_model.hpp). Their instances
// hold the validated plain form, every field present.
#include <memory>
#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/model/type_info.hpp"
#include "vesk_server_plugins/handler/model/validation_context.hpp"

namespace vesk_server_plugins::handler::model {

// Validates `input` as a value of `type`; on success `out` holds the normalised plain
// value (numbers converted, defaults of nested models filled in). `constraints` are the
// field's bounds; they apply to the first level below any Optional.
bool validate_value(const TypeInfo& type, const Json& input, Json& out, ValidationContext& context,
                    const Constraints* constraints = nullptr);

// A model made from fields. `qualified_name` defaults to the name. The model validates
// by its field types alone: it has no validators.
ModelRef make_model(std::string name, std::vector<FieldInfo> fields, std::optional<std::string> description = {},
                    std::string qualified_name = {});

// A field description for make_model: required unless a default is given.
FieldInfo make_field(std::string name, TypeRef type, std::optional<std::string> description = {});
FieldInfo make_field(std::string name, TypeRef type, Json default_value, std::optional<std::string> description = {});

// One validated instance of a run-time model.
class DynamicModel {
public:
    // Validates `input`; throws vesk_core::RequestValidationError with the collected
    // errors, each located under `loc_prefix`.
    static DynamicModel parse(ModelRef model, const Json& input, Json loc_prefix = Json::array({"body"}));
    // Validates into an existing context (errors are left there; the instance is then
    // incomplete).
    static DynamicModel parse(ModelRef model, const Json& input, ValidationContext& context);

    const ModelInfo& info() const noexcept { return *model_; }
    const ModelRef& model() const noexcept { return model_; }
    // Every field by name, in field order.
    const Json& values() const noexcept { return values_; }
    const Json& operator[](const std::string& field_name) const { return values_.at(field_name); }
    // Whether the input held the field (absent and explicit null are told apart).
    bool is_set(const std::string& field_name) const;

private:
    DynamicModel(ModelRef model, Json values, std::vector<bool> set)
        : model_(std::move(model)), values_(std::move(values)), set_(std::move(set)) {}

    ModelRef model_;
    Json values_;
    std::vector<bool> set_;
};

// The Python type name of a JSON value ("str", "int", "float", "bool", "dict", "list",
// "NoneType"), for messages that name what was received.
const char* json_type_name(const Json& value) noexcept;

}  // namespace vesk_server_plugins::handler::model
