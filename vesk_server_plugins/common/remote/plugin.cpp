#include "vesk_server_plugins/common/remote/plugin.hpp"

#include <exception>

#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/redaction/outside_text.hpp"
#include "vesk_server_plugins/common/helper/integration.hpp"
#include "vesk_server_plugins/common/remote/tool_handler.hpp"
#include "vesk_server_plugins/handler/decorators.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::common::remote {

RemoteServerPlugin::RemoteServerPlugin(const vesk_core::plugin::PluginContext& context,
                                       const helper::IntegrationOptions& options)
    : Plugin(context),
      integration_helper(helper::make_integration_helper(*this, options)),
      header_helper_(services().client_aware_service, services().verify_token_service),
      master_key_policy_(std::make_shared<helper::MasterKeyPolicy>(options.master_key)),
      router_(injected<handler::Router>()) {
    if (!router_) router_ = std::make_shared<handler::Router>();  // built without an HTTP handler (tests, tools)
    using handler::route;
    const std::string with_user = "/integrations/{user_identifier}";
    router_->post("/integrations")(route("initialize_authorization", std::nullopt,
                                         &RemoteServerPlugin::handle_initialize_authorization, this,
                                         {"request", "headers"}));
    router_->get("/integration-exists")(route("user_has_integration", std::nullopt,
                                              &RemoteServerPlugin::handle_user_has_integration, this, {"headers"}));
    router_->post(with_user)(route("select_integration", std::nullopt, &RemoteServerPlugin::handle_select_integration,
                                   this, {"user_identifier", "headers"}));
    router_->delete_(with_user)(route("remove_integration", std::nullopt,
                                      &RemoteServerPlugin::handle_remove_integration, this,
                                      {"user_identifier", "headers"}));
    router_->get(with_user)(route("get_integration", std::nullopt, &RemoteServerPlugin::handle_get_integration, this,
                                  {"user_identifier", "headers"}));
    auto callback = router_->get("/success-authorize-callback")(
        route("success_authorize_callback", std::nullopt, &RemoteServerPlugin::handle_success_authorize_callback, this,
              {"request"}));
    handler::public_route(callback);
}

RemoteServerPlugin::~RemoteServerPlugin() = default;

ToolMap RemoteServerPlugin::tools() const {
    std::lock_guard lock(tools_mutex_);
    return tools_;
}

bool RemoteServerPlugin::tools_held() const {
    std::lock_guard lock(tools_mutex_);
    return !tools_.empty();
}

std::optional<Json> RemoteServerPlugin::generate_tools() {
    std::lock_guard lock(load_mutex_);
    return generate_tools_locked();
}

bool RemoteServerPlugin::ensure_tools_loaded() {
    // A caller that meets a load under way waits here and then finds its tools.
    std::lock_guard lock(load_mutex_);
    try {
        {
            std::lock_guard tools_lock(tools_mutex_);
            if (!tools_.empty()) return true;
        }
        generate_tools_locked();
        std::lock_guard tools_lock(tools_mutex_);
        return !tools_.empty();
    } catch (const std::exception& error) {
        vesk_core::log::root().warn("Failed to load tools for {}: {}", name(), vesk_core::log::log_text_of(error));
        return false;
    }
}

std::optional<Json> RemoteServerPlugin::generate_tools_locked() {
    try {
        ToolMap fetched = fetch_tools();
        if (!fetched.empty()) {
            {
                std::lock_guard lock(tools_mutex_);
                for (auto& [key, record] : fetched) {
                    bool replaced = false;
                    for (auto& held : tools_) {
                        if (held.first == key) {
                            held.second = record;
                            replaced = true;
                            break;
                        }
                    }
                    if (!replaced) tools_.emplace_back(key, std::move(record));
                }
            }
            set_routes();
        }
        Json map = Json::object();
        for (const auto& [key, record] : tools()) map[key] = record;
        return Json{{"tools", std::move(map)}};
    } catch (const std::exception& error) {
        vesk_core::log::root().warn("❌ Failed to generate tools: {}", vesk_core::log::log_text_of(error));
        return std::nullopt;
    }
}

void RemoteServerPlugin::set_routes() {
    auto& log = vesk_core::log::root();
    const ToolMap held = tools();
    if (held.empty()) {
        log.warn("❌ No tools found for {}", name());
        return;
    }
    auto execute = [this](const std::string& tool_name, const Json& arguments, const ExposedDefaultHeaders* headers) {
        return execute_tool(tool_name, arguments, headers);
    };
    for (const auto& [key, record] : held) {
        if (!is_routable_tool_key(key)) {
            // "{x}" would become a path parameter, "/" further segments, and an
            // integration name would replace an integration route.
            log.warn("Skipping tool {} of {}: its key '{}' is no route of its own", record.value("name", key), name(),
                     key);
            continue;
        }
        handler::RouteHandlerPtr route;
        try {
            route = tool_route_handler(key, record, execute);
        } catch (const std::exception& error) {
            // One function the server cannot serve costs only itself: the others load.
            log.warn("Skipping tool {} of {}: {}", record.value("name", key), name(),
                     vesk_core::redaction::relayed_outside_text(vesk_core::log::log_text_of(error)));
            continue;
        }
        router_->add_route(handler::HttpMethod::POST, "/" + key, std::move(route));
    }
}

Json RemoteServerPlugin::handle_initialize_authorization(const AuthorizationRequest& request,
                                                         const ExposedDefaultHeaders& headers) {
    return authorization_answer(
        request, [&](const std::string& callback_url) { return Json(initialize_authorization(callback_url, headers)); },
        [&](const Json& configuration) { return initialize_custom_configuration(configuration, headers); });
}

Json RemoteServerPlugin::handle_user_has_integration(const ExposedDefaultHeaders& headers) {
    return Json{{"has_integration", user_has_integration(headers)}};
}

Json RemoteServerPlugin::handle_select_integration(const std::string& user_identifier,
                                                   const ExposedDefaultHeaders& headers) {
    return success_or_failure_answer([&] { select_integration(user_identifier, headers); });
}

Json RemoteServerPlugin::handle_remove_integration(const std::string& user_identifier,
                                                   const ExposedDefaultHeaders& headers) {
    return success_or_failure_answer([&] { remove_integration(user_identifier, headers); });
}

Json RemoteServerPlugin::handle_get_integration(const std::string& user_identifier, const ExposedDefaultHeaders& headers) {
    return read_or_failure_answer([&] { return get_integration(user_identifier, headers); }, "No Integration Found");
}

vesk_core::http::Response RemoteServerPlugin::handle_success_authorize_callback(vesk_core::http::Request& request) {
    return answer_authorize_callback(request, integration_helper.get(), name(),
                                     [this](const AuthorizeCallback& callback) { success_authorize_callback(callback); });
}

}  // namespace vesk_server_plugins::common::remote
