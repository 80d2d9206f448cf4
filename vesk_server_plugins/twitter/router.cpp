#include "vesk_server_plugins/twitter/router.hpp"

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/common/helper/callers_integration.hpp"
#include "vesk_server_plugins/common/helper/master_key_policy.hpp"
#include "vesk_server_plugins/common/single_refresh.hpp"
#include "vesk_server_plugins/common/token_answer.hpp"
#include "vesk_server_plugins/twitter/auth/token_form.hpp"
#include "vesk_server_plugins/twitter/oauth_requests.hpp"
#include "vesk_server_plugins/twitter/routes/tweets.hpp"
#include "vesk_server_plugins/twitter/routes/users.hpp"
#include "vesk_server_plugins/twitter/settings.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::twitter {
namespace {

using vesk_core::Json;

// The access token of a stored form: "" when empty or null; 500 when the member is
// missing (a record this plug-in did not write).
std::string access_token_of(const Json& form) {
    const auto found = form.find("access_token");
    if (found == form.end()) throw vesk_core::VeskException("The stored X credential has no 'access_token'", 500);
    return found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::shared_ptr<TwitterApiRoutes> TwitterApiRoutes::create(
    handler::Router& router, std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
    std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
    std::shared_ptr<vesk_core::authentication::VerifyTokenService> verify_token_service,
    std::shared_ptr<const vesk_core::ConfigService> config,
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
    std::shared_ptr<const common::SingleRefresh> single_refresh) {
    auto routes = std::make_shared<TwitterApiRoutes>(
        router, std::move(master_key_policy), std::move(client_aware_service), std::move(verify_token_service),
        std::move(config), std::move(third_party_integration_service), std::move(single_refresh));
    routes->init_routes();
    return routes;
}

TwitterApiRoutes::TwitterApiRoutes(
    handler::Router& router, std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
    std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
    std::shared_ptr<vesk_core::authentication::VerifyTokenService> verify_token_service,
    std::shared_ptr<const vesk_core::ConfigService> config,
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
    std::shared_ptr<const common::SingleRefresh> single_refresh)
    : router_(router),
      config_(std::move(config)),
      header_helper_(std::move(client_aware_service), std::move(verify_token_service)),
      master_key_policy_(std::move(master_key_policy)),
      third_party_integration_service_(std::move(third_party_integration_service)),
      single_refresh_(std::move(single_refresh)) {}

void TwitterApiRoutes::init_routes() {
    // The handlers hold the container weakly: it owns nothing they outlive.
    const auto client_getter = [self = weak_from_this()](const handler::ExposedDefaultHeaders& headers) {
        const auto routes = self.lock();
        if (!routes) throw vesk_core::VeskException("The X plug-in is shutting down", 503);
        return routes->get_twitter_client(headers);
    };
    routes::TweetRoutes(router_, client_getter);
    routes::UserRoutes(router_, client_getter);
}

auth::TwitterClient TwitterApiRoutes::get_twitter_client(const handler::ExposedDefaultHeaders& headers) const {
    master_key_policy_->for_master_key(headers);  // refused: X requests always act for a linked user
    const auto integration =
        common::helper::callers_integration(header_helper_, *third_party_integration_service_, INTEGRATION_NAME, headers);
    std::string token = get_integration_access_token(integration);
    if (auth::has_known_expiry(auth::parse_stored_form(integration.auth_string))) {
        return auth::TwitterClient(std::move(token), settings::api_url(config_.get()));
    }
    // X gave no lifetime: the token is used until X refuses it, then refreshed once.
    return auth::TwitterClient(std::move(token), settings::api_url(config_.get()),
                               [self = weak_from_this(), record = integration](const std::string& refused) {
                                   const auto routes = self.lock();
                                   if (!routes) throw vesk_core::VeskException("The X plug-in is shutting down", 503);
                                   return routes->renew_refused_token(record, refused);
                               });
}

std::string TwitterApiRoutes::renew_refused_token(const vesk_core::store::ThirdPartyIntegrationAuth& integration,
                                                  const std::string& refused) const {
    const auto current = single_refresh_->run(
        integration,
        [&refused](const vesk_core::store::ThirdPartyIntegrationAuth& record) {
            const Json form = auth::parse_stored_form(record.auth_string);
            const auto found = form.find("access_token");
            return found != form.end() && found->is_string() && found->get_ref<const std::string&>() == refused;
        },
        [this](const vesk_core::store::ThirdPartyIntegrationAuth& record) { return refresh_record(record); });
    std::string token = access_token_of(auth::parse_stored_form(current.auth_string));
    if (token.empty()) throw vesk_core::NotFoundException("Access token not found, failed to refresh token");
    return token;
}

std::string TwitterApiRoutes::get_integration_access_token(
    const vesk_core::store::ThirdPartyIntegrationAuth& integration) const {
    const Json form = auth::parse_stored_form(integration.auth_string);
    if (!auth::has_expired(form, auth::now_unix_micros())) {
        std::string token = access_token_of(form);
        if (token.empty()) throw vesk_core::NotFoundException("Failed to get access token");
        return token;
    }
    const auto current = single_refresh_->run(
        integration,
        [](const vesk_core::store::ThirdPartyIntegrationAuth& record) {
            return auth::has_expired(auth::parse_stored_form(record.auth_string), auth::now_unix_micros());
        },
        [this](const vesk_core::store::ThirdPartyIntegrationAuth& record) { return refresh_record(record); });
    std::string token = access_token_of(auth::parse_stored_form(current.auth_string));
    if (token.empty()) throw vesk_core::NotFoundException("Access token not found, failed to refresh token");
    return token;
}

vesk_core::store::ThirdPartyIntegrationAuth TwitterApiRoutes::refresh_record(
    const vesk_core::store::ThirdPartyIntegrationAuth& record) const {
    const Json previous = auth::parse_stored_form(record.auth_string);
    const auto stored_refresh = previous.find("refresh_token");
    if (stored_refresh == previous.end() || !stored_refresh->is_string()) {
        throw vesk_core::VeskException("The stored X credential has no 'refresh_token'", 500);
    }
    Json answer = refresh_token(stored_refresh->get<std::string>());
    if (!common::usable_token(answer, "access_token")) {
        // Storing this answer would leave the account without a token until "expires_at":
        // keep the record, with its access token marked expired so the next call renews
        // again, and X's rotated refresh token, since the one sent is spent.
        Json kept = previous;
        if (const auto rotated = common::usable_token(answer, "refresh_token")) kept["refresh_token"] = *rotated;
        kept["expires_at"] = auth::expires_at_text(auth::now_unix_micros(), 0);
        third_party_integration_service_->update_integration_auth(record, vesk_server_plugins::utils::dumps(kept),
                                                                  record.auth_scopes);
        vesk_core::log::get("twitter.router")->warn("X's renewal of integration {} holds no access token.", record.id);
        throw vesk_core::NotFoundException("Access token not found, failed to refresh token");
    }
    const auto scopes = auth::scopes_of(answer, record.auth_scopes);
    const Json renewed = auth::stored_form(std::move(answer), auth::now_unix_micros(), previous);
    auto stored = third_party_integration_service_->update_integration_auth(
        record, vesk_server_plugins::utils::dumps(renewed), scopes);
    vesk_core::log::get("twitter.router")->info("Refreshed the tokens of X integration {}.", record.id);
    return stored;
}

Json TwitterApiRoutes::refresh_token(const std::string& refresh_token) const {
    return oauth::token_request(*config_, {{"grant_type", "refresh_token"}, {"refresh_token", refresh_token}},
                                oauth::TokenGrant::kRefresh);
}

}  // namespace vesk_server_plugins::twitter
