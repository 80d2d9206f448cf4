#pragma once
// The routes container of the ketari plug-in: it chooses the credential of each request
// and registers POST /userinfo.
//
// Credential choice: a master key ("X-Api-Key" listed in VESK_WHITELISTED_KEYS) gets what
// the plug-in's master-key policy gives it (common/helper/master_key_policy.hpp): the
// current default credential, nothing else looked at; with none set the request is 503. Every other caller gets the tokens of the user's ketari integration
// named by "x-vesk-integration", or of the selected one; none is 404 naming the account
// ("DEFAULT" when none was named), and a stored form that is not JSON or lacks
// "access_token", "refresh_token" or "tenant" is 500, before the service is called.
#include <functional>
#include <memory>

#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/common/helper/header.hpp"
#include "vesk_server_plugins/common/helper/master_key_policy.hpp"
#include "vesk_server_plugins/ketari/auth/auth.hpp"
#include "vesk_server_plugins/ketari/routes/user.hpp"

// The router, the configuration, the integration store and the renewal lock are
// declared by the route group's header, which takes them too.

namespace vesk_server_plugins::ketari {

class KetariApiRoutes : public std::enable_shared_from_this<KetariApiRoutes> {
public:
    static constexpr const char* INTEGRATION_NAME = "ketari";

    // Builds the container and registers its routes on `router`.
    static std::shared_ptr<KetariApiRoutes> create(
        handler::Router& router, std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
        std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
        std::shared_ptr<vesk_core::authentication::VerifyTokenService> verify_token_service,
        std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
        std::shared_ptr<const vesk_core::ConfigService> config,
        std::shared_ptr<const common::SingleRefresh> single_refresh);

    KetariApiRoutes(handler::Router& router, std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
                    std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
                    std::shared_ptr<vesk_core::authentication::VerifyTokenService> verify_token_service,
                    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
                    std::shared_ptr<const vesk_core::ConfigService> config,
                    std::shared_ptr<const common::SingleRefresh> single_refresh);
    KetariApiRoutes(const KetariApiRoutes&) = delete;
    KetariApiRoutes& operator=(const KetariApiRoutes&) = delete;

    // The credential of one request (see above).
    auth::KetariAuth get_auth_scheme(const handler::ExposedDefaultHeaders& headers) const;

private:
    void init_routes();

    handler::Router& router_;
    std::shared_ptr<const vesk_core::ConfigService> config_;
    common::helper::HeaderHelper header_helper_;
    std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy_;
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service_;
    std::shared_ptr<const common::SingleRefresh> single_refresh_;
};

}  // namespace vesk_server_plugins::ketari
