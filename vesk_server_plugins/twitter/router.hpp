#pragma once
// The routes container of the X plug-in: it registers /tweet_search, /get_tweets,
// /get_thread and /get-users, and gives each request an X client on the caller's linked
// account.
//
// Client of a request: the caller (the plug-in's master-key policy refuses a master key:
// 403 "Not a valid client (are you using a master key?)"), the account named by
// "x-vesk-integration" or the selected one (none: 404 naming the account, "DEFAULT"
// without the header), and its access token. A token whose "expires_at" is strictly
// earlier than now is refreshed first (grant_type=refresh_token at TWITTER_TOKEN_URL,
// HTTP Basic with the client id and secret, 10 s), once per expired token: requests
// that meet it meanwhile, here or in another process on the same cache, wait for that
// refresh and use its token (common/single_refresh.hpp). The answer is stored in the
// stored form (auth/token_form.hpp), keeping the record's scopes and refresh token
// where X leaves them out. An answer without "expires_in" is stored without "expires_at":
// its access token is used until X answers 401, which refreshes it the same way and
// sends the call once more. Errors: a non-200 token answer is 401 "Failed to exchange
// code for token: " and X's body; an empty stored token 404 "Failed to get access
// token". A renewal answer whose access token is absent, null or empty is not stored: the
// record keeps its tokens (with X's rotated refresh token, if any) and its access token
// is marked expired, so the next request renews again; that request is 404 "Access token
// not found, failed to refresh token".
#include <chrono>
#include <functional>
#include <memory>

#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/common/helper/header.hpp"
#include "vesk_server_plugins/common/helper/master_key_policy.hpp"
#include "vesk_server_plugins/twitter/auth/auth.hpp"

namespace vesk_core::store {
struct ThirdPartyIntegrationAuth;
}

namespace vesk_server_plugins::handler {
class Router;
}

namespace vesk_server_plugins::common {
class SingleRefresh;
}

namespace vesk_server_plugins::twitter {

class TwitterApiRoutes : public std::enable_shared_from_this<TwitterApiRoutes> {
public:
    static constexpr const char* INTEGRATION_NAME = "twitter";
    static constexpr std::chrono::seconds DEFAULT_TIMEOUT{10};

    // Builds the container and registers its routes on `router`.
    static std::shared_ptr<TwitterApiRoutes> create(
        handler::Router& router, std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
        std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
        std::shared_ptr<vesk_core::authentication::VerifyTokenService> verify_token_service,
        std::shared_ptr<const vesk_core::ConfigService> config,
        std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
        std::shared_ptr<const common::SingleRefresh> single_refresh);

    TwitterApiRoutes(handler::Router& router, std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy,
                     std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
                     std::shared_ptr<vesk_core::authentication::VerifyTokenService> verify_token_service,
                     std::shared_ptr<const vesk_core::ConfigService> config,
                     std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
                     std::shared_ptr<const common::SingleRefresh> single_refresh);
    TwitterApiRoutes(const TwitterApiRoutes&) = delete;
    TwitterApiRoutes& operator=(const TwitterApiRoutes&) = delete;

    // The X client of one request (see above).
    auth::TwitterClient get_twitter_client(const handler::ExposedDefaultHeaders& headers) const;
    // A usable access token of the record, refreshed and stored first when expired.
    std::string get_integration_access_token(const vesk_core::store::ThirdPartyIntegrationAuth& integration) const;
    // For a record of unknown expiry whose access token X refused with 401: a token
    // refreshed once for all requests that met the refusal (or one stored meanwhile).
    std::string renew_refused_token(const vesk_core::store::ThirdPartyIntegrationAuth& integration,
                                    const std::string& refused) const;
    // X's answer to a refresh with `refresh_token`, as received.
    vesk_core::Json refresh_token(const std::string& refresh_token) const;

private:
    void init_routes();
    vesk_core::store::ThirdPartyIntegrationAuth refresh_record(const vesk_core::store::ThirdPartyIntegrationAuth& record) const;

    handler::Router& router_;
    std::shared_ptr<const vesk_core::ConfigService> config_;
    common::helper::HeaderHelper header_helper_;
    std::shared_ptr<const common::helper::MasterKeyPolicy> master_key_policy_;
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service_;
    std::shared_ptr<const common::SingleRefresh> single_refresh_;
};

}  // namespace vesk_server_plugins::twitter
