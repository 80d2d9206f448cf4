#pragma once
// POST /admin/revoke_integrations, for master keys only: revokes at GitHub the grant of
// every stored GitHub integration (of every client and user), then deletes them all with
// one store call.
//
//   not a master key                    401 "you are not allowed to access this endpoint"
//   no GitHub integration               {"result": "no integrations found"}
//   GitHub answers 404 for a grant      nothing logged; the record is deleted
//   GitHub answers another error        one info line naming the record's user; deleted
//   a revocation gets no answer         the records revoked (or unknown to GitHub) so far
//                                       are deleted, the others kept; 502
//   otherwise                           {"result": "ok"}
#include <memory>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::github::routes {

class GithubAdminRoutes {
public:
    GithubAdminRoutes(handler::Router& router,
                      std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
                      std::shared_ptr<vesk_core::ConfigService> config);
};

}  // namespace vesk_server_plugins::github::routes
