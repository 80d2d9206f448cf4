#include "vesk_server_plugins/google/router.hpp"

#include <stdexcept>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/common/helper/callers_integration.hpp"
#include "vesk_server_plugins/common/refresh_lock.hpp"
#include "vesk_server_plugins/common/single_refresh.hpp"
#include "vesk_server_plugins/google/auth/shared_renewal.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"
#include "vesk_server_plugins/google/routes/user.hpp"
#include "vesk_server_plugins/google/utils/json_members.hpp"

namespace vesk_server_plugins::google {
namespace {

using vesk_core::Json;

constexpr std::string_view kWhat = "The stored Google credential";

}  // namespace

std::shared_ptr<auth::GoogleCredentials> credentials_from_token_json(
    const std::string& auth_string, std::shared_ptr<const vesk_core::ConfigService> config) {
    const Json object = utils::parse_json_object(auth_string, kWhat);
    auto access_token = utils::required_nullable_text(object, "access_token", kWhat);
    auto refresh_token = utils::required_nullable_text(object, "refresh_token", kWhat);
    auto expiry = utils::required_nullable_text(object, "expiry", kWhat);
    return std::make_shared<auth::GoogleCredentials>(std::move(access_token), std::move(refresh_token),
                                                           std::move(expiry), std::move(config));
}

GoogleApiRoutes::GoogleApiRoutes(handler::Router& router,
                                 std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
                                 std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
                                 std::shared_ptr<vesk_core::authentication::VerifyTokenService> verify_token_service,
                                 std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
                                 std::shared_ptr<vesk_core::cache::CacheService> cache,
                                 std::shared_ptr<vesk_core::ConfigService> config)
    : router_(router),
      cache_(std::move(cache)),
      config_(std::move(config)),
      header_helper_(std::move(client_aware_service), std::move(verify_token_service)),
      master_key_policy_(std::move(master_key_policy)),
      third_party_integration_service_(std::move(third_party_integration_service)),
      single_refresh_(std::make_shared<common::SingleRefresh>(std::make_shared<common::IntegrationRefreshLocks>(),
                                                              cache_, third_party_integration_service_)) {}

std::shared_ptr<const auth::GoogleCredentials> GoogleApiRoutes::credentials_of(
    const vesk_core::store::ThirdPartyIntegrationAuth& record) const {
    auto credentials = credentials_from_token_json(record.auth_string, config_);
    // A refresh token Google rotates replaces the spent one in the record; nothing else
    // of the record changes (the renewed access token lives in the cache).
    auth::SharedTokenRenewal::KeepRotated keep_rotated = [store = third_party_integration_service_, record](
                                                             const std::string& spent, const std::string& rotated) {
        const auto current =
            store->get_integration_from_source(record.client_id, record.user_id, record.connector, record.user_identifier);
        if (!current) return;
        Json form = utils::parse_json_object(current->auth_string, kWhat);
        const auto stored = form.find("refresh_token");
        if (stored == form.end() || !stored->is_string() || stored->get_ref<const std::string&>() != spent) return;
        *stored = rotated;
        store->update_integration_auth(*current, vesk_server_plugins::utils::dumps(form), current->auth_scopes);
    };
    credentials->share_renewals(
        std::make_shared<const auth::SharedTokenRenewal>(single_refresh_, cache_, config_, std::move(keep_rotated)));
    return credentials;
}

void GoogleApiRoutes::init_routes() { routes::GoogleUserRoutes(router_, auth_scheme_getter(), cache_); }

routes::GetAuthScheme GoogleApiRoutes::auth_scheme_getter() const {
    return [self = shared_from_this()](const handler::ExposedDefaultHeaders& headers) {
        return self->get_auth_scheme(headers);
    };
}

std::optional<std::shared_ptr<const auth::GoogleCredentials>> GoogleApiRoutes::master_key_credentials(
    const handler::ExposedDefaultHeaders& headers) const {
    const auto scheme = master_key_policy_->for_master_key(headers);
    if (!scheme) return std::nullopt;
    if (auto google = std::dynamic_pointer_cast<const auth::GoogleCredentials>(*scheme)) return google;
    return std::make_shared<const auth::GoogleCredentials>((*scheme)->get_token(), std::nullopt, std::nullopt, config_);
}

std::shared_ptr<const auth::GoogleCredentials> GoogleApiRoutes::get_auth_scheme(
    const handler::ExposedDefaultHeaders& headers) const {
    if (auto master = master_key_credentials(headers)) return std::move(*master);
    const auto integration =
        common::helper::callers_integration(header_helper_, *third_party_integration_service_, integration_name_, headers);
    return credentials_of(integration);
}

}  // namespace vesk_server_plugins::google
