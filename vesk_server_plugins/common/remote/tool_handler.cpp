#include "vesk_server_plugins/common/remote/tool_handler.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "vesk_server_plugins/handler/model/dynamic.hpp"
#include "vesk_server_plugins/handler/model/json_schema_model.hpp"
#include "vesk_server_plugins/handler/model/type_info.hpp"

namespace vesk_server_plugins::common::remote {
namespace {

using vesk_core::Json;

Json cleaned_map(const Json& object) {
    Json out = Json::object();
    for (const auto& [key, value] : object.items()) {
        if (value.is_null()) continue;
        if (value.is_object()) {
            Json inner = cleaned_map(value);
            if (!inner.empty()) out[key] = std::move(inner);
        } else if (value.is_array()) {
            Json list = Json::array();
            for (const auto& element : value) {
                if (element.is_object()) {
                    Json inner = cleaned_map(element);
                    if (!inner.empty()) list.push_back(std::move(inner));
                } else {
                    list.push_back(element);
                }
            }
            out[key] = std::move(list);
        } else {
            out[key] = value;
        }
    }
    return out;
}

bool is_key_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

}  // namespace

Json remove_none_values(const Json& arguments) {
    return arguments.is_object() ? cleaned_map(arguments) : Json::object();
}

bool is_path_segment(const std::string& text) {
    if (text.empty() || text == "." || text == "..") return false;
    return std::all_of(text.begin(), text.end(), is_key_character);
}

bool is_routable_tool_key(const std::string& tool_key) {
    return is_path_segment(tool_key) && tool_key != "integrations" && tool_key != "integration-exists" && tool_key != "success-authorize-callback";
}

handler::RouteHandlerPtr tool_route_handler(const std::string& tool_key, const Json& record, ToolExecutor execute) {
    if (!record.is_object()) throw std::invalid_argument("A tool record is no object");
    const auto name_member = record.find("name");
    if (name_member == record.end() || !name_member->is_string()) {
        throw std::invalid_argument("The tool record of " + tool_key + " has no name");
    }
    std::string tool_name = name_member->get<std::string>();
    const Json input_schema = record.value("input_schema", Json::object());
    if (!input_schema.is_object()) throw std::invalid_argument("The input schema of " + tool_name + " is no object");
    const Json properties = input_schema.value("properties", Json::object());
    if (!properties.is_object()) throw std::invalid_argument("The properties of " + tool_name + " are no object");

    std::vector<handler::Parameter> parameters;
    parameters.push_back(handler::headers_parameter("http_headers"));
    parameters.back().keyword_only = true;
    const bool has_body = !properties.empty();
    if (has_body) {
        auto body_model = handler::model::model_from_json_schema(handler::model::title_case(tool_name) + "Request",
                                                                 input_schema);
        parameters.push_back(handler::dynamic_body_parameter("request", std::move(body_model)));
        parameters.back().keyword_only = true;
    }

    std::optional<std::string> doc;
    if (const auto description = record.find("description"); description != record.end()) {
        if (description->is_string()) doc = description->get<std::string>();
    } else {
        doc = "Remote tool: " + tool_name;
    }

    auto invoke = [tool_name, has_body, execute = std::move(execute)](handler::CallArguments& arguments) {
        const auto* headers = std::any_cast<handler::ExposedDefaultHeaders>(&arguments.values[0]);
        Json argument_map = Json::object();
        if (has_body) {
            if (const auto* body = std::any_cast<handler::model::DynamicModel>(&arguments.values[1])) {
                argument_map = body->values();
            }
        }
        return handler::HandlerResult::value(execute(tool_name, remove_none_values(argument_map), headers));
    };
    return std::make_shared<handler::RouteHandler>(tool_key, std::move(doc), std::move(parameters),
                                                   handler::model::any_type(), std::move(invoke));
}

}  // namespace vesk_server_plugins::common::remote
