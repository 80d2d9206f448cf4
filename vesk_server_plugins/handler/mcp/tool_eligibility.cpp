/*
 * Decides whether a route can be offered as a tool and builds the reduced model such a tool shows.
 * Both halves rest on is_unsupported_field_type: a required field it rejects rules the route out,
 * while an optional one is only left out by filter_model_for_mcp. Models are walked recursively
 * for the first question, but filtered at their top level only.
 */
#include "vesk_server_plugins/handler/mcp/tool_eligibility.hpp"

#include <set>

#include "vesk_server_plugins/handler/model/dynamic.hpp"

namespace vesk_server_plugins::handler::mcp {
namespace {

using model::TypeKind;

// One true ends the whole walk, so answering false for a model already in seen cannot hide an
// earlier finding; it only stops endless recursion.
bool requires_unsupported(const model::ModelInfo& model, std::set<const model::ModelInfo*>& seen) {
    // A model that holds itself (directly or through others) is judged once.
    if (!seen.insert(&model).second) return false;
    for (const auto& field : model.fields) {
        const model::TypeInfo& type = *field.type;
        if (field.required && is_unsupported_field_type(type)) return true;
        // Followed for optional fields too: an optional field whose model has a required file
        // still rules the route out.
        if (type.kind == TypeKind::Model && requires_unsupported(*type.model, seen)) return true;
        for (const auto& argument : type.args) {
            if (argument->kind == TypeKind::Model && requires_unsupported(*argument->model, seen)) return true;
        }
    }
    return false;
}

}  // namespace

// Recurses through type arguments to any depth, so a list of optional files is found; a Model
// type's own fields are not opened here.
bool is_unsupported_field_type(const model::TypeInfo& type) {
    if (type.kind == TypeKind::File) return true;
    for (const auto& argument : type.args) {
        if (is_unsupported_field_type(*argument)) return true;
    }
    return false;
}

bool is_hidden_parameter(const Parameter& parameter) {
    switch (parameter.kind) {
        case ParameterKind::Headers:
        case ParameterKind::BackgroundTasks:
        case ParameterKind::Request: return true;
        case ParameterKind::Body:
        case ParameterKind::Value: return false;
    }
    return false;
}

bool model_requires_unsupported_field(const model::ModelInfo& model) {
    std::set<const model::ModelInfo*> seen;
    return requires_unsupported(model, seen);
}

bool has_unsupported_request_parameters(const RouteHandler& handler) {
    for (const auto& parameter : handler.parameters()) {
        // A parameter without a declared type has nothing to judge, and is skipped before the
        // dereference below.
        if (is_hidden_parameter(parameter) || !parameter.type) continue;
        const model::TypeInfo& type = *parameter.type;
        // A value parameter (text, number) is shown as it is; it must itself be JSON.
        if (is_unsupported_field_type(type)) return true;
        if (type.kind == TypeKind::Model && model_requires_unsupported_field(*type.model)) return true;
        for (const auto& alternative : type.args) {
            if (alternative->kind == TypeKind::Model && model_requires_unsupported_field(*alternative->model)) {
                return true;
            }
        }
    }
    return false;
}

bool is_invalid_mcp_tool(const RouteHandler& handler) {
    return has_unsupported_request_parameters(handler) || handler.is_excluded_from_mcp();
}

model::ModelRef filter_model_for_mcp(const model::ModelRef& source) {
    std::vector<model::FieldInfo> kept;
    kept.reserve(source->fields.size());
    bool dropped = false;
    for (const auto& field : source->fields) {
        // A required unsupported field is kept here; is_invalid_mcp_tool is the test that rules
        // its route out.
        if (!field.required && is_unsupported_field_type(*field.type)) {
            dropped = true;
        } else {
            kept.push_back(field);
        }
    }
    // Returning the same pointer tells filter_type_for_mcp that nothing changed, so it can keep
    // the original type.
    if (!dropped) return source;
    return model::make_model(source->name + kFilteredModelSuffix, std::move(kept), source->description,
                             source->qualified_name + kFilteredModelSuffix);
}

model::TypeRef filter_type_for_mcp(const model::TypeRef& type) {
    if (!type || type->kind != TypeKind::Model) return type;
    auto filtered = filter_model_for_mcp(type->model);
    return filtered == type->model ? type : model::model_type(std::move(filtered));
}

}  // namespace vesk_server_plugins::handler::mcp
