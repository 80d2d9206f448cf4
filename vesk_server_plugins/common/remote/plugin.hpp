#pragma once
// The base of the plug-ins whose operations are the tools of a remote tool server. A
// subclass says how the tools are fetched and run and how a user's accounts there are
// linked; the base gives it the six integration routes (the shared logic of
// integration_routes.hpp, registered in this order and without descriptions):
//
//   POST   /integrations                    initialize_authorization: {"url": ...} or custom {"result", "success"}
//   GET    /integration-exists              user_has_integration: {"has_integration": bool}
//   POST   /integrations/{user_identifier}  select_integration: {"success": true} or {"success": false, "error"}
//   DELETE /integrations/{user_identifier}  remove_integration: as select
//   GET    /integrations/{user_identifier}  get_integration: the record, or {"success": false,
//                                           "error": "No Integration Found"}
//   GET    /success-authorize-callback      public; the OAuth2 callback
//
// and, once the tools have loaded, one POST "/<key>" per tool (tool_handler.hpp). Like
// the integration base (common/plugin.hpp) it builds, from the plug-in's
// IntegrationOptions, the state store, the caller's identity and what a master-key
// caller gets (helper/master_key_policy.hpp), which the tools ask first. The
// constructor loads nothing: the handlers' loaders call ensure_tools_loaded() off the
// start-up path. Loads are serialised per plug-in: a caller that meets a load under way
// waits for it and then finds the tools; after an empty or failed load the next call
// fetches again. Loaded records merge into the tool map (a key fetched again keeps its
// place); a key that cannot be one path segment, or would shadow an integration route,
// is skipped with a warning naming the function.
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http/request.hpp"
#include "vesk_core/http/response.hpp"
#include "vesk_core/plugin/plugin.hpp"
#include "vesk_server_plugins/common/helper/header.hpp"
#include "vesk_server_plugins/common/helper/integration_options.hpp"
#include "vesk_server_plugins/common/helper/master_key_policy.hpp"
#include "vesk_server_plugins/common/integration_hooks.hpp"
#include "vesk_server_plugins/common/integration_routes.hpp"
#include "vesk_server_plugins/common/requests.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/handler/interface.hpp"
#include "vesk_server_plugins/handler/remote_plugin.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::common::remote {

using handler::ExposedDefaultHeaders;
using vesk_core::Json;

// Tool key to tool record ({"name", "description", "input_schema"}), in order.
using ToolMap = std::vector<std::pair<std::string, Json>>;

class RemoteServerPlugin : public vesk_core::plugin::Plugin, public handler::DeferredRoutes {
public:
    using bound_handler = handler::HttpHandler;

    explicit RemoteServerPlugin(const vesk_core::plugin::PluginContext& context,
                                const helper::IntegrationOptions& options = {});
    ~RemoteServerPlugin() override;

    const std::shared_ptr<handler::Router>& router() const noexcept { return router_; }
    // What master-key callers get from this plug-in.
    const std::shared_ptr<helper::MasterKeyPolicy>& master_key_policy() const noexcept { return master_key_policy_; }
    const std::string& base_url() const noexcept { return base_url_; }
    // A copy of the loaded tools.
    ToolMap tools() const;

    // Integration hooks, called synchronously by the routes.
    VESK_INTEGRATION_HOOKS(Json, = 0);

    // The remote server's tools; may throw (the load logs it).
    virtual ToolMap fetch_tools() = 0;
    // Runs one tool: `tool_name` is the record's "name", `arguments` the body without
    // nulls, `headers` null when the caller gave none.
    virtual Json execute_tool(const std::string& tool_name, const Json& arguments,
                              const ExposedDefaultHeaders* headers) = 0;

    // One load: fetch, merge, register the routes of every tool held. {"tools": map} on
    // success, nothing when it failed (warning "❌ Failed to generate tools: <error>").
    std::optional<Json> generate_tools();
    bool ensure_tools_loaded() override;
    bool tools_held() const override;

    Json handle_initialize_authorization(const AuthorizationRequest& request, const ExposedDefaultHeaders& headers);
    Json handle_user_has_integration(const ExposedDefaultHeaders& headers);
    Json handle_select_integration(const std::string& user_identifier, const ExposedDefaultHeaders& headers);
    Json handle_remove_integration(const std::string& user_identifier, const ExposedDefaultHeaders& headers);
    Json handle_get_integration(const std::string& user_identifier, const ExposedDefaultHeaders& headers);
    vesk_core::http::Response handle_success_authorize_callback(vesk_core::http::Request& request);

protected:
    // Set by the subclass's constructor: the remote server's address.
    std::string base_url_;
    // The connector's OAuth2 states and store lookups; the callback route reads it.
    std::shared_ptr<helper::IntegrationHelper> integration_helper;
    // The identity behind a request.
    const helper::HeaderHelper header_helper_;

private:
    void set_routes();
    // Loads, with load_mutex_ held.
    std::optional<Json> generate_tools_locked();

    std::shared_ptr<helper::MasterKeyPolicy> master_key_policy_;
    std::shared_ptr<handler::Router> router_;
    std::mutex load_mutex_;  // one load at a time
    mutable std::mutex tools_mutex_;
    ToolMap tools_;
};

}  // namespace vesk_server_plugins::common::remote
