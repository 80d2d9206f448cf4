#include "vesk_server_plugins/handler/route_handler.hpp"

#include <stdexcept>

#include "vesk_server_plugins/handler/header.hpp"

namespace vesk_server_plugins::handler {

const model::ModelInfo* Parameter::model() const noexcept {
    if (!type) return nullptr;
    if (type->kind == model::TypeKind::Model) return type->model.get();
    if (type->kind == model::TypeKind::Union || type->kind == model::TypeKind::Optional) {
        for (const auto& member : type->args) {
            if (member->kind == model::TypeKind::Model) return member->model.get();
        }
    }
    return nullptr;
}

RouteHandler::RouteHandler(std::string name, std::optional<std::string> doc, std::vector<Parameter> parameters,
                           model::TypeRef result_type, Invoke invoke)
    : name_(std::move(name)),
      doc_(std::move(doc)),
      parameters_(std::move(parameters)),
      result_type_(std::move(result_type)),
      invoke_(std::move(invoke)) {}

RouteHandler& RouteHandler::set_marker(const std::string& parameter_name, ParamMarker marker) {
    for (auto& parameter : parameters_) {
        if (parameter.name != parameter_name) continue;
        if (parameter.kind != ParameterKind::Value) {
            throw std::invalid_argument("Parameter " + parameter_name + " of " + name_ + " takes no marker");
        }
        model::Constraints constraints;
        constraints.gt = marker.gt;
        constraints.ge = marker.ge;
        constraints.lt = marker.lt;
        constraints.le = marker.le;
        constraints.min_length = marker.min_length ? marker.min_length : marker.min_items;
        constraints.max_length = marker.max_length ? marker.max_length : marker.max_items;
        if (marker.regex) constraints.pattern = std::make_shared<model::CompiledPattern>(*marker.regex);
        parameter.constraints = std::move(constraints);
        if (!marker.default_value.is_null()) {
            parameter.has_default = true;
            parameter.default_value = marker.default_value;
        }
        parameter.marker = std::move(marker);
        return *this;
    }
    throw std::invalid_argument("Handler " + name_ + " has no parameter " + parameter_name);
}

Parameter headers_parameter(std::string name) {
    Parameter parameter;
    parameter.name = std::move(name);
    parameter.kind = ParameterKind::Headers;
    parameter.type = model::ValueTraits<ExposedDefaultHeaders>::type();
    parameter.type_name = "ExposedDefaultHeaders";
    parameter.bind = [](std::any& slot, const vesk_core::Json& input, model::ValidationContext& context,
                        const model::Constraints*) {
        ExposedDefaultHeaders headers;
        model::parse_model(input, headers, context);
        slot = std::move(headers);
    };
    return parameter;
}

Parameter dynamic_body_parameter(std::string name, model::ModelRef body_model) {
    Parameter parameter;
    parameter.name = std::move(name);
    parameter.kind = ParameterKind::Body;
    parameter.type_name = body_model->name;
    parameter.type = model::model_type(body_model);
    parameter.bind = [body_model](std::any& slot, const vesk_core::Json& input, model::ValidationContext& context,
                                  const model::Constraints*) {
        slot = model::DynamicModel::parse(body_model, input, context);
    };
    return parameter;
}

}  // namespace vesk_server_plugins::handler
