#pragma once
// The directory plug-in "google_admin": lists a directory user's groups with the
// server's service account (GOOGLE_SERVICE_ACCOUNT_CREDENTIAL, acting for
// GOOGLE_SERVICE_ACCOUNT_SUBJECT). It links no accounts: its integration hooks do
// nothing and answer constant results, and its OAuth2 callback knows no state, so any
// callback answers 400 "invalid_request".
#include <string>
#include <vector>

#include "vesk_server_plugins/common/plugin.hpp"

namespace vesk_server_plugins::google_admin {

class GoogleAdminApiPlugin : public common::ThirdPartyIntegrationPlugin {
public:
    static constexpr const char* kName = "google_admin";
    static constexpr const char* kVersion = "0.1.0";
    static constexpr const char* kDescription = "Google Admin API plugin";

    // admin.directory.group.readonly.
    static const std::vector<std::string>& scope();

    explicit GoogleAdminApiPlugin(const vesk_core::plugin::PluginContext& context);

    std::string initialize_authorization(const std::string& callback_url,
                                         const handler::ExposedDefaultHeaders& headers) override;
    vesk_core::Json initialize_custom_configuration(const vesk_core::Json& configuration,
                                                    const handler::ExposedDefaultHeaders& headers) override;
    void success_authorize_callback(const common::AuthorizeCallback& callback) override;
    void remove_integration(const std::string& user_identifier, const handler::ExposedDefaultHeaders& headers) override;
    bool user_has_integration(const handler::ExposedDefaultHeaders& headers) override;
    void select_integration(const std::string& user_identifier, const handler::ExposedDefaultHeaders& headers) override;
    vesk_core::Json get_integration(const std::string& user_identifier,
                                    const handler::ExposedDefaultHeaders& headers) override;
};

}  // namespace vesk_server_plugins::google_admin
