#pragma once
// The base of the handlers that publish plug-in routes (the HTTP handler, the MCP
// bridge's handler), and the one rule by which a route's result becomes its answer.
//
// wrap_response: redirects and streamed responses pass through unchanged; any other
// result becomes {"data": ..., "meta": ...}, the data as plain JSON with every key in
// snake case (except the keys of the maps the route marks as keyed by data,
// RouteHandler::keep_data_keys) and, when the call's request body (a BaseRequestModel) lists
// response_fields, only those dot paths of it; meta exactly as the handler gave it.
// The status is 200, or the status of a plain response the handler returned.
#include <memory>
#include <optional>
#include <string>
#include <typeindex>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http/response.hpp"
#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/handler/auth/schema.hpp"
#include "vesk_server_plugins/handler/route_handler.hpp"
#include "vesk_server_plugins/handler/router.hpp"
#include "vesk_server_plugins/handler/schema.hpp"

namespace vesk_server_plugins::handler {

// A route's answer before it is written: the envelope and its status, or a redirect or a
// stream that passes through unchanged.
struct RouteAnswer {
    std::optional<vesk_core::http::Response> passthrough;
    vesk_core::Json envelope;  // {"data": ..., "meta": ...} unless passthrough is set
    // The envelope's compact text instead, when typed data was written straight from the
    // handler's value (no field selection; its keys stay snake case).
    std::optional<std::string> envelope_text;
    int status = 200;
};

// A route handler with the response wrapping around it; it carries the handler's name,
// documentation, parameters and marks through handler().
class WrappedHandler {
public:
    explicit WrappedHandler(RouteHandlerPtr handler) : handler_(std::move(handler)) {}

    const RouteHandler& handler() const noexcept { return *handler_; }
    const RouteHandlerPtr& shared_handler() const noexcept { return handler_; }

    // The call's answer as a value: the MCP bridge takes the envelope as it is.
    RouteAnswer answer(CallArguments& arguments) const;
    // The same answer as an HTTP response, the envelope written once as its body.
    vesk_core::http::Response operator()(CallArguments& arguments) const;

private:
    RouteHandlerPtr handler_;
};

class HttpHandler : public vesk_core::plugin::PluginHandler {
public:
    explicit HttpHandler(std::string base_api_prefix = "/api",
                         std::shared_ptr<const auth::AuthenticationSchema> authentication_schema = nullptr);

    const std::string& base_api_prefix() const noexcept { return base_api_prefix_; }
    const std::shared_ptr<const auth::AuthenticationSchema>& authentication_schema() const noexcept {
        return authentication_schema_;
    }

    // Plug-ins bound to HttpHandler are served by every handler derived from it.
    bool accepts(std::type_index bound_handler) const override;
    // A fresh, empty Router for every plug-in.
    vesk_core::plugin::Injections create_injections() override;
    // Registers the plug-in's routes: handle_routing(name, router).
    void initialize_plugin(vesk_core::plugin::Plugin& plugin) override;

    virtual const SchemaExtractor& get_schema_extractor() const = 0;
    virtual void handle_routing(const std::string& prefix, const std::shared_ptr<Router>& router) = 0;

    static vesk_core::http::Response redirect(std::string url, int status_code = 302);

    // The route catalogue of one plug-in: per route its method, plug-in path, endpoint
    // path, documentation, parameters, request body (POST, PUT, PATCH) and response.
    vesk_core::Json get_plugin_routes(const vesk_core::plugin::Plugin& plugin) const;

    static WrappedHandler wrap_response(RouteHandlerPtr handler) { return WrappedHandler(std::move(handler)); }

private:
    std::string base_api_prefix_;
    std::shared_ptr<const auth::AuthenticationSchema> authentication_schema_;
};

}  // namespace vesk_server_plugins::handler
