#pragma once
// POST /userinfo: the calling user's own record at the ketari service, as UserInfo.
#include <functional>
#include <memory>

#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/ketari/auth/auth.hpp"

namespace vesk_server_plugins::handler {
class Router;
}

namespace vesk_server_plugins::common {
class SingleRefresh;
}

namespace vesk_server_plugins::ketari::routes {

using GetAuthScheme = std::function<auth::KetariAuth(const handler::ExposedDefaultHeaders& headers)>;

class KetariUserRoutes {
public:
    // Registers POST /userinfo on `router`; the handler keeps what it needs.
    KetariUserRoutes(handler::Router& router, GetAuthScheme get_auth_scheme,
                     std::shared_ptr<const vesk_core::ConfigService> config,
                     std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
                     std::shared_ptr<const common::SingleRefresh> single_refresh);
};

}  // namespace vesk_server_plugins::ketari::routes
