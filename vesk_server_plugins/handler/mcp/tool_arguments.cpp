#include "vesk_server_plugins/handler/mcp/tool_arguments.hpp"

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/handler/mcp/tool_eligibility.hpp"
#include "vesk_server_plugins/handler/model/dynamic.hpp"
#include "vesk_server_plugins/handler/model/json_schema.hpp"
#include "vesk_server_plugins/handler/model/scalars.hpp"

namespace vesk_server_plugins::handler::mcp {
namespace {

std::vector<std::string> dropped_keys(const model::TypeRef& declared, const model::TypeRef& shown) {
    std::vector<std::string> keys;
    if (declared == shown || !declared || declared->kind != model::TypeKind::Model) return keys;
    for (const auto& field : declared->model->fields) {
        if (shown->model->field(field.name) == nullptr) keys.push_back(field.key());
    }
    return keys;
}

model::FieldInfo shown_field(const Parameter& parameter, model::TypeRef type) {
    model::FieldInfo field;
    field.name = parameter.name;
    field.type = std::move(type);
    field.required = !parameter.has_default;
    if (parameter.has_default) field.default_value = parameter.default_value;
    field.constraints = parameter.constraints;
    if (parameter.marker && parameter.marker->description) field.description = parameter.marker->description;
    return field;
}

}  // namespace

ToolSignature process_handler_parameters(const std::string& tool_name, const RouteHandler& handler) {
    ToolSignature signature;
    signature.tool_name = tool_name;
    std::vector<model::FieldInfo> shown;
    for (const auto& parameter : handler.parameters()) {
        ToolSignature::Slot slot;
        if (is_hidden_parameter(parameter)) {
            slot.hidden = true;
        } else {
            if (!parameter.type || !parameter.bind) {
                throw std::invalid_argument("Parameter " + parameter.name + " of " + handler.name() +
                                            " has no declared type");
            }
            slot.shown_type = filter_type_for_mcp(parameter.type);
            slot.dropped_keys = dropped_keys(parameter.type, slot.shown_type);
            shown.push_back(shown_field(parameter, slot.shown_type));
        }
        signature.slots.push_back(std::move(slot));
    }
    signature.arguments_model = model::make_model(handler.name() + kArgumentsModelSuffix, std::move(shown));
    signature.input_schema = model::model_json_schema(*signature.arguments_model);
    return signature;
}

HeaderList process_colon_separated_api_key(const HeaderList& headers) {
    HeaderList processed = headers;
    // The value every reader of the headers takes: the later one of a repeated header.
    const auto value = protocol::find_header(headers, "x-api-key");
    if (!value) return processed;
    const auto colon = value->find(':');
    if (colon == std::string_view::npos) return processed;

    const std::string key(value->substr(0, colon));
    const std::string token(value->substr(colon + 1));
    for (auto& [name, header_value] : processed) {
        if (protocol::header_name_equals(name, "x-api-key")) header_value = key;
    }
    if (!protocol::find_header(headers, "authorization")) processed.emplace_back("Authorization", "Bearer " + token);
    return processed;
}

CallArguments transform_to_plugin_handler_arguments(const ToolSignature& signature, const RouteHandler& handler,
                                                    const HeaderList& processed_headers, const Json& arguments,
                                                    CallScratch& scratch) {
    CallArguments call = handler.make_arguments();
    model::ValidationContext context(Json::array());
    const auto& parameters = handler.parameters();
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const Parameter& parameter = parameters[i];
        const ToolSignature::Slot& slot = signature.slots[i];
        std::any& value = call.values[i];
        if (slot.hidden) {
            switch (parameter.kind) {
                case ParameterKind::Headers: value = ExposedDefaultHeaders::from_headers(processed_headers); break;
                case ParameterKind::BackgroundTasks: value = &scratch.background_tasks; break;
                case ParameterKind::Request: value = &scratch.request; break;
                case ParameterKind::Body:
                case ParameterKind::Value: break;
            }
            continue;
        }
        const model::Constraints* constraints = parameter.constraints.empty() ? nullptr : &parameter.constraints;
        model::LocScope loc(context, parameter.name);
        const auto given = arguments.find(parameter.name);
        if (given == arguments.end()) {
            if (parameter.has_default) {
                parameter.bind(value, parameter.default_value, context, constraints);
            } else {
                model::add_missing(context);
            }
        } else if (!slot.dropped_keys.empty() && given->is_object()) {
            // The tool's model has no such fields, so what a caller sends under them is
            // ignored, as any unknown member is.
            Json kept = *given;
            for (const auto& key : slot.dropped_keys) kept.erase(key);
            parameter.bind(value, kept, context, constraints);
        } else {
            parameter.bind(value, *given, context, constraints);
        }
    }
    if (context.has_errors()) {
        throw vesk_core::ValueError(model::format_validation_errors(signature.tool_name + kArgumentsModelSuffix,
                                                                    context.errors_json(), 0));
    }
    return call;
}

}  // namespace vesk_server_plugins::handler::mcp
