/*
 * Turns the routes of a plug-in's router into endpoints of the HTTP application and answers
 * requests to them. At registration each parameter is given a source, and the route's key check
 * and JSON limits are settled; at request time the endpoint only follows that plan, fills one
 * argument slot per parameter and calls the wrapped handler. Registration runs on the caller's
 * thread for the routes present at once and on a loader thread for deferred ones.
 */
#include "vesk_server_plugins/handler/fastapi.hpp"


#include "vesk_core/exception.hpp"
#include "vesk_core/http/json_body.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/handler/input.hpp"

namespace vesk_server_plugins::handler {

using vesk_core::Json;
using vesk_core::http::Request;
using vesk_core::http::Response;

namespace {

enum class Source { Headers, JsonBody, FormBody, Path, Query, BackgroundTasks, RawRequest };

// Tells whether a query parameter takes all its values or just one. An optional list counts as a
// list; a missing type does not.
bool is_list_type(const model::TypeRef& type) {
    if (!type) return false;
    if (type->kind == model::TypeKind::List) return true;
    return type->kind == model::TypeKind::Optional && type->args[0]->kind == model::TypeKind::List;
}

// How each parameter of one route is filled, settled once at registration.
struct Endpoint {
    WrappedHandler wrapped;
    // Runs parallel to the handler's parameters: entry i says how parameter i is filled, so both
    // must keep the same order and length.
    std::vector<Source> sources;
    bool authenticate = false;
    // Not owned. The application keeps the endpoint, so the handler must outlive the requests it
    // serves.
    const HttpHandler* owner = nullptr;
    vesk_core::http::JsonLimits json_limits;

    // Binding errors gather in one context while the loop goes on to the next parameter; a refused
    // key or an unsupported media type throws at once instead.
    Response operator()(Request& request) const {
        // Dependencies first: the header record, then the key check, before any body is read;
        // both read one lookup, so they agree on the key.
        const HttpHeaders raw_headers(request.headers());
        auto headers = ExposedDefaultHeaders::from_headers(raw_headers);
        if (authenticate) {
            // The schema is asked for at each request, and a refusal leaves by exception before
            // any argument is made.
            if (const auto& schema = owner->authentication_schema()) schema->verify_authenticated(raw_headers);
        }
        const RouteHandler& handler = wrapped.handler();
        CallArguments arguments = handler.make_arguments();
        model::ValidationContext context(Json::array());
        const auto& parameters = handler.parameters();
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const Parameter& parameter = parameters[i];
            std::any& slot = arguments.values[i];
            const model::Constraints* constraints = parameter.constraints.empty() ? nullptr : &parameter.constraints;
            switch (sources[i]) {
                case Source::Headers:
                    slot = headers;
                    break;
                case Source::JsonBody: {
                    const Json body = vesk_core::http::parse_json_body(request, json_limits_for(raw_headers));
                    model::LocScope loc(context, "body");
                    // Only a body without bytes is reported as missing. A body that spells out
                    // null goes on to bind, which judges it against the parameter's type.
                    if (body.is_null() && request.body().empty()) {
                        model::add_missing(context);
                    } else {
                        parameter.bind(slot, body, context, constraints);
                    }
                    break;
                }
                case Source::FormBody: {
                    // A null form means that the request brought no form that can be read, which
                    // is answered with 415 rather than with a validation error.
                    const auto* form = request.form();
                    if (form == nullptr) {
                        throw vesk_core::VeskException("Unsupported media type: expected multipart/form-data.", 415);
                    }
                    const Json body = form_to_json(*form, *parameter.model());
                    model::LocScope loc(context, "body");
                    // The context points to the request's form only while this parameter is bound,
                    // so that later parameters do not see its uploads.
                    context.uploads = form;
                    parameter.bind(slot, body, context, constraints);
                    context.uploads = nullptr;
                    break;
                }
                case Source::Path: {
                    model::LocScope loc(context, "path");
                    model::LocScope name(context, parameter.name);
                    const auto value = request.path_param(parameter.name);
                    // An absent path value is bound as null, so whether that is an error is left
                    // to the binding.
                    parameter.bind(slot, value ? Json(*value) : Json(nullptr), context, constraints);
                    break;
                }
                case Source::Query: {
                    model::LocScope loc(context, "query");
                    model::LocScope name(context, parameter.name);
                    auto values = request.query_values(parameter.name);
                    if (values.empty()) {
                        if (parameter.has_default) {
                            // A default takes the same way as a sent value, constraints included.
                            parameter.bind(slot, parameter.default_value, context, constraints);
                        } else {
                            model::add_missing(context);
                        }
                    } else if (is_list_type(parameter.type)) {
                        // For "?tag=a&tag=b" a list parameter gets ["a", "b"], while a parameter
                        // of another type gets the first value, "a".
                        parameter.bind(slot, Json(values), context, constraints);
                    } else {
                        parameter.bind(slot, Json(values.front()), context, constraints);
                    }
                    break;
                }
                case Source::BackgroundTasks:
                    // This slot and the raw request's hold plain pointers into the current
                    // request, so a handler must not keep them beyond it.
                    slot = &request.background_tasks();
                    break;
                case Source::RawRequest:
                    slot = &request;
                    break;
            }
        }
        // Must stand before the call: after an error a slot may be unfilled, and the handler would
        // read it.
        context.raise_if_errors();
        return wrapped(arguments);
    }

    // A route that checked the key has passed it; on a public one the key is judged
    // here, and a caller without a valid one gets the small budget.
    vesk_core::http::JsonLimits json_limits_for(const HttpHeaders& headers) const {
        const auto& schema = owner->authentication_schema();
        // The order matters: a checked route does not ask the schema a second time, and a handler
        // without a schema gives every caller the full limits.
        if (authenticate || !schema || schema->is_authenticated(headers)) return json_limits;
        return json_limits.without_key();
    }
};

Source source_of(const Parameter& parameter, const std::string& path) {
    switch (parameter.kind) {
        case ParameterKind::Headers: return Source::Headers;
        case ParameterKind::BackgroundTasks: return Source::BackgroundTasks;
        case ParameterKind::Request: return Source::RawRequest;
        case ParameterKind::Body: {
            const auto* model = parameter.model();
            // One file field is enough to make the whole model come from the form; a body without
            // a model is read as JSON.
            return model != nullptr && model_has_file_field(*model) ? Source::FormBody : Source::JsonBody;
        }
        case ParameterKind::Value:
            if (parameter.marker) {
                // An explicit marker outranks the path text, so a parameter marked as query stays
                // one even if its name stands in the path.
                return parameter.marker->location == ParamMarker::Location::Path ? Source::Path : Source::Query;
            }
            // The braces are part of the search: for "/items/{item_id}" the name "item_id" is a
            // path value, while "item" is a query value.
            return path.find("{" + parameter.name + "}") != std::string::npos ? Source::Path : Source::Query;
    }
    return Source::Query;
}

}  // namespace

FastApiHttpHandler::FastApiHttpHandler(vesk_core::http::HttpApplication& app, std::string base_api_prefix,
                                       std::shared_ptr<const auth::AuthenticationSchema> authentication_schema)
    : HttpHandler(std::move(base_api_prefix), std::move(authentication_schema)), app_(app) {}

void FastApiHttpHandler::initialize_plugin(vesk_core::plugin::Plugin& plugin) {
    // The routes held now first; the loaded ones can only come after.
    handle_routing(plugin.name(), plugin.injected<Router>());
    // The callback runs on a loader thread and walks all the router holds by then. A plug-in
    // without deferred routes starts nothing, so the result needs no look.
    deferred_loader_.start(plugin, [this](const std::string& name, const std::shared_ptr<Router>& router) {
        handle_routing(name, router);
    });
}

void FastApiHttpHandler::handle_routing(const std::string& prefix, const std::shared_ptr<Router>& router) {
    if (!router) return;
    // One batch per router: the application swaps its table once for all of them.
    std::vector<vesk_core::http::NewEndpoint> batch;
    for (const auto& route : router->get_routes()) {
        std::string path = base_api_prefix() + prefix + route.path;
        vesk_core::log::root().info("Creating endpoint {} {}", to_string(route.method), path);
        Endpoint endpoint{wrap_response(route.handler), {}, false, this, app_.settings().json_limits()};
        // The public mark is read once, here; marking the handler later does not change an
        // endpoint already made.
        endpoint.authenticate = authentication_schema() != nullptr && !route.handler->is_public();
        for (const auto& parameter : route.handler->parameters()) endpoint.sources.push_back(source_of(parameter, path));
        // The key is judged from the head too, so a caller without one sends no large body.
        vesk_core::http::HeadGuard key_guard;
        if (endpoint.authenticate) {
            // The guard holds its own share of the schema. It refuses by exception, so the empty
            // result only ever means that the request may go on.
            key_guard = [schema = authentication_schema()](
                            const Request& head) -> std::optional<vesk_core::http::HeadRefusal> {
                schema->verify_authenticated(HttpHeaders(head.headers()));
                return std::nullopt;
            };
        }
        // The path is moved last, since the log line and source_of above still read it.
        batch.push_back({std::string(method_name(route.method)), std::move(path), std::move(endpoint),
                         std::move(key_guard), {}});
    }
    app_.add_endpoints(std::move(batch));
}

}  // namespace vesk_server_plugins::handler
