#pragma once
// The HTTP handler: puts every route of every plug-in on the host's HTTP application at
// base prefix + plug-in name + route path (joined as they are: "/api" + "github" +
// "/issues" is "/apigithub/issues"; `vesk serve` passes "/connectors/").
//
// Per request, in this order: the headers become ExposedDefaultHeaders; unless the route
// is public (or the handler has no authentication schema) the API key is checked, before
// the body is read; then each parameter is filled (request model from the JSON body, or
// from the multipart form when it holds files; path and query values; headers;
// background tasks; the raw request), every validation error collected into one 422;
// then the handler runs inside the response wrapping.
//
// A plug-in with deferred routes (remote tools) is registered at once and, when its
// tools have loaded, again with the new routes (deferred_routes_loader.hpp).
#include <memory>
#include <string>

#include "vesk_core/http/http_application.hpp"
#include "vesk_server_plugins/handler/deferred_routes_loader.hpp"
#include "vesk_server_plugins/handler/fastapi_schema.hpp"
#include "vesk_server_plugins/handler/interface.hpp"

namespace vesk_server_plugins::handler {

class FastApiHttpHandler : public HttpHandler {
public:
    explicit FastApiHttpHandler(vesk_core::http::HttpApplication& app, std::string base_api_prefix = "/api",
                                std::shared_ptr<const auth::AuthenticationSchema> authentication_schema = nullptr);

    const SchemaExtractor& get_schema_extractor() const override { return schema_extractor_; }
    void initialize_plugin(vesk_core::plugin::Plugin& plugin) override;
    void handle_routing(const std::string& prefix, const std::shared_ptr<Router>& router) override;
    // Waits until the deferred routes started so far have made their first try.
    void wait_for_loads() { deferred_loader_.wait(); }
    // Ends the retries of loads that have not loaded; call before the plug-ins go.
    void stop_loads() { deferred_loader_.stop(); }

private:
    vesk_core::http::HttpApplication& app_;
    FastApiSchemaExtractor schema_extractor_;
    // Last, so that it is destroyed first: a load under way is waited for while what it
    // publishes through is still there.
    DeferredRoutesLoader deferred_loader_;
};

}  // namespace vesk_server_plugins::handler
