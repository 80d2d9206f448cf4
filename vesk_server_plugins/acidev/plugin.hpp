#pragma once
// A tool-hub plug-in: one ACI.dev hub app as a plug-in whose tools are the app's hub
// functions, run for the caller's linked account of the app. The factory makes one per
// app configured on the hub (name: the app name lower-cased); the base "acidev" has no
// app and is not served alone.
//
// Linking (POST /integrations): a fresh user linked id per start; an OAuth2 app gives
// the hub's consent address as `url` (the hub comes back to our callback with the
// state), an app without authentication is linked at once and answers {"success":
// true, "message": "App linked successfully"}; any failure is 401 "This plugin does not
// support app integration yet.". The record stores the linked account's token as
// {"access_token": "..."} (empty text without credentials). The existence check links a
// no-auth app on the way. A record whose hub account has gone is deleted when next
// used. Removal deletes the hub's account too (its failure is only logged).
//
// Tools: each function's key is the last "__" piece of its name, lower-cased; a call
// runs the function for the caller's user linked id and answers the hub's data, or
// "Failed to execute tool, error: <error>".
#include <memory>
#include <optional>
#include <string>

#include "vesk_server_plugins/acidev/client.hpp"
#include "vesk_server_plugins/common/integration_hooks.hpp"
#include "vesk_server_plugins/common/remote/plugin.hpp"

namespace vesk_server_plugins::acidev {

using handler::ExposedDefaultHeaders;

class AcidevServerPlugin : public common::remote::RemoteServerPlugin {
public:
    VESK_PLUGIN_IDENTITY("acidev", "1.0.0", "ACI Dev Plugin");

    // `app_name` empty: the base, with no app.
    AcidevServerPlugin(const vesk_core::plugin::PluginContext& context, std::string app_name);
    ~AcidevServerPlugin() override;

    const std::string& app_name() const noexcept { return app_name_; }

    VESK_INTEGRATION_HOOKS(Json, override);

    common::remote::ToolMap fetch_tools() override;
    Json execute_tool(const std::string& tool_name, const Json& arguments, const ExposedDefaultHeaders* headers) override;

    // The id of the first linked account of this owner for the app (any app without one).
    std::optional<std::string> linked_account_id(const std::string& user_linked_id) const;
    // {"access_token": "..."} of the owner's account; "" when it holds no credentials;
    // 401 "User not found in ACI.dev" when there is none.
    std::string auth_string_of(const std::string& user_linked_id) const;
    // The caller's selected (or default) account's user linked id; 404 when there is
    // none, and when the hub has lost it (the record is deleted then).
    std::string user_linked_id(const ExposedDefaultHeaders& headers) const;
    // A new user linked id for the caller; 401 "Error generating user linked id: ..."
    std::string generate_user_linked_id(const ExposedDefaultHeaders& headers) const;

private:
    std::optional<std::string> app_filter() const;
    void link_no_auth_app(const std::string& user_linked_id, const ExposedDefaultHeaders& headers) const;

    std::string app_name_;
    std::unique_ptr<AcidevClient> aci_;
};

}  // namespace vesk_server_plugins::acidev
