#include "vesk_server_plugins/handler/interface.hpp"

#include <optional>
#include <stdexcept>
#include <string_view>

#include "vesk_core/helpers/json.hpp"
#include "vesk_core/helpers/json_text_write.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace vesk_server_plugins::handler {

using vesk_core::Json;

namespace {

Json body_data(const vesk_core::http::Response& response) { return vesk_core::helpers::to_dict(response.body()); }

// The selection of the call's request body: the first argument that is a
// BaseRequestModel decides, also when its list is empty or none.
std::optional<std::vector<std::string>> response_fields(const RouteHandler& handler, const CallArguments& arguments) {
    const auto& parameters = handler.parameters();
    for (std::size_t i = 0; i < parameters.size() && i < arguments.values.size(); ++i) {
        if (parameters[i].response_fields && arguments.values[i].has_value()) {
            return parameters[i].response_fields(arguments.values[i]);
        }
    }
    return std::nullopt;
}

// {"data": ..., "meta": ...} written straight from the typed data; its keys are snake case
// already, so it is the text the key conversion and the envelope would give.
std::string envelope_text_of(HandlerResult& result) {
    constexpr std::string_view kHead = R"({"data":)";
    std::string tail = R"(,"meta":)";
    vesk_core::helpers::append_json_text(tail, result.meta());
    tail += '}';
    if (std::optional<std::string> data = result.take_data_text()) {
        // The data's text becomes the envelope where it lies: its spare room nearly always
        // takes the few bytes around it, where a copy would hold the answer twice at its peak.
        std::string text = std::move(*data);
        text.reserve(kHead.size() + text.size() + tail.size());
        text.insert(0, kHead);
        text += tail;
        return text;
    }
    std::string text(kHead);
    result.write_data(text);
    text += tail;
    return text;
}

}  // namespace

RouteAnswer WrappedHandler::answer(CallArguments& arguments) const {
    HandlerResult result = (*handler_)(arguments);
    RouteAnswer answer;
    Json data;
    Json meta;
    const auto selection = response_fields(*handler_, arguments);
    const bool selects = selection && !selection->empty();
    switch (result.kind()) {
        case HandlerResult::Kind::Response: {
            auto& response = result.http_response();
            if (response.is_redirect() || response.is_streamed()) {
                answer.passthrough = std::move(response);
                return answer;
            }
            data = result.has_decoded_body() ? std::move(result.data()) : body_data(response);
            answer.status = response.status();
            break;
        }
        case HandlerResult::Kind::ResponsePair: {
            const auto& response = result.http_response();
            if (response.is_streamed()) throw std::logic_error("A streamed response has no body to put in the envelope.");
            data = body_data(response);
            meta = std::move(result.meta());
            break;
        }
        case HandlerResult::Kind::Envelope:
        case HandlerResult::Kind::Pair:
        case HandlerResult::Kind::Value:
            if (result.has_typed_data() && !selects) {
                answer.envelope_text = envelope_text_of(result);
                return answer;
            }
            // A value's meta is null.
            data = std::move(result.data());
            meta = std::move(result.meta());
            break;
    }
    // Models already gave their plain form, so only snake case and the selection remain.
    vesk_core::helpers::convert_keys_to_snake_case_in_place(data, handler_->data_key_paths());
    if (selects) data = vesk_core::helpers::filter_json(data, *selection);
    answer.envelope = Json::object();
    answer.envelope["data"] = std::move(data);
    answer.envelope["meta"] = std::move(meta);
    return answer;
}

vesk_core::http::Response WrappedHandler::operator()(CallArguments& arguments) const {
    RouteAnswer routed = answer(arguments);
    if (routed.passthrough) return std::move(*routed.passthrough);
    vesk_core::http::Response response =
        routed.envelope_text ? vesk_core::http::Response::json_text(std::move(*routed.envelope_text), routed.status)
                             : vesk_core::http::Response::json(routed.envelope, routed.status);
    // The answer is held for the call as the records of its walks are, so it counts
    // against the same bytes; past them the call is 502 instead.
    vesk_core::threading::keep_answer_bytes(response.body().size());
    return response;
}

HttpHandler::HttpHandler(std::string base_api_prefix, std::shared_ptr<const auth::AuthenticationSchema> authentication_schema)
    : base_api_prefix_(std::move(base_api_prefix)), authentication_schema_(std::move(authentication_schema)) {}

bool HttpHandler::accepts(std::type_index bound_handler) const { return bound_handler == std::type_index(typeid(HttpHandler)); }

vesk_core::plugin::Injections HttpHandler::create_injections() {
    vesk_core::plugin::Injections injections;
    injections.emplace(std::type_index(typeid(Router)), [] { return std::static_pointer_cast<void>(std::make_shared<Router>()); });
    return injections;
}

void HttpHandler::initialize_plugin(vesk_core::plugin::Plugin& plugin) {
    handle_routing(plugin.name(), plugin.injected<Router>());
}

vesk_core::http::Response HttpHandler::redirect(std::string url, int status_code) {
    return vesk_core::http::Response::redirect(std::move(url), status_code);
}

Json HttpHandler::get_plugin_routes(const vesk_core::plugin::Plugin& plugin) const {
    Json out = Json::array();
    const auto router = plugin.injected<Router>();
    if (!router) return out;
    const SchemaExtractor& extractor = get_schema_extractor();
    for (const auto& route : router->get_routes()) {
        const RouteHandler& handler = *route.handler;
        Json record = Json::object();
        const std::string_view method = method_name(route.method);
        record["method"] = method;
        record["plugin_path"] = route.path;
        record["path"] = base_api_prefix_ + plugin.name() + route.path;
        record["docstring"] = handler.doc() && !handler.doc()->empty() ? *handler.doc() : "No description available";
        record["parameters"] = extractor.get_route_parameters(handler);
        if (method == "POST" || method == "PUT" || method == "PATCH") {
            auto body = extractor.get_request_body(handler);
            if (body && !body->empty()) record["request_body"] = std::move(*body);
        }
        record["response"] = extractor.get_response_schema(handler);
        out.push_back(std::move(record));
    }
    return out;
}

}  // namespace vesk_server_plugins::handler
