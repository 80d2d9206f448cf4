#include "vesk_server_plugins/github/routes/admin.hpp"

#include <exception>

#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/helper/revoke.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/http/github_error.hpp"
#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/route.hpp"

namespace vesk_server_plugins::github::routes {
namespace {

using vesk_core::Json;

constexpr const char* kRevokeIntegrationsDoc =
    "Revoke all Github integrations (admin only).\n"
    "\n"
    "            Args:\n"
    "                http_headers: The HTTP headers object.\n"
    "            ";

std::shared_ptr<spdlog::logger> admin_logger() { return vesk_core::log::get("vesk_server_plugins.github.routes.admin"); }

Json revoke_all(vesk_core::store::ThirdPartyIntegrationService& store, const vesk_core::ConfigService& config) {
    const auto records = store.get_integrations_by_connector("github");
    if (records.empty()) return Json{{"result", "no integrations found"}};
    const auto addresses = http::GithubAddresses::from_config(config);
    std::vector<std::string> ids;
    std::vector<std::string> settled;  // revoked, or unknown to GitHub
    for (const auto& record : records) {
        ids.push_back(record.id);
        try {
            helper::revoke_github_access_token(config, record.auth_string, addresses);
            settled.push_back(record.id);
        } catch (const http::GithubApiError& error) {
            if (error.github_status() == constant::STATUS_CODE_NOT_FOUND) {
                settled.push_back(record.id);
            } else {
                admin_logger()->info("Failed to revoke integration for {}: {}", record.user_id, vesk_core::log::log_text_of(error));
            }
        } catch (const std::exception& error) {
            // The grants already revoked must not stay behind as records of dead tokens;
            // the rest keep theirs for the next run.
            admin_logger()->warn("Revoking the GitHub integration of {} failed ({}); {} revoked integrations are "
                                 "deleted and the run stops.",
                                 record.user_id, vesk_core::log::log_text_of(error), settled.size());
            if (!settled.empty()) store.delete_integrations(settled);
            if (dynamic_cast<const vesk_core::VeskException*>(&error) != nullptr) throw;
            throw vesk_core::VeskException(
                "GitHub did not answer a revocation; the integrations revoked before it were deleted.", 502);
        }
    }
    store.delete_integrations(ids);
    return Json{{"result", "ok"}};
}

}  // namespace

GithubAdminRoutes::GithubAdminRoutes(
    handler::Router& router, std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
    std::shared_ptr<vesk_core::ConfigService> config) {
    router.post("/admin/revoke_integrations")(handler::route(
        "revoke_integrations", kRevokeIntegrationsDoc,
        [store = std::move(third_party_integration_service),
         config = std::move(config)](const handler::ExposedDefaultHeaders& http_headers) -> handler::HandlerResult {
            if (!handler::auth::ApiKeyAuthenticationSchema::is_whitelisted(http_headers.x_api_key)) {
                throw vesk_core::UnauthorizedException("you are not allowed to access this endpoint");
            }
            return handler::HandlerResult::envelope(revoke_all(*store, *config), nullptr);
        },
        {"http_headers"}));
}

}  // namespace vesk_server_plugins::github::routes
