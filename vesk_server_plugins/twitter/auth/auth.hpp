#pragma once
// The credential holder of every X API v2 call of the plug-in: one client on a linked
// user's OAuth 2.0 access token, built per request (and once per account link). Making
// it calls nothing and checks nothing; a refused token shows in the first call's answer.
#include <memory>
#include <string>

#include "vesk_server_plugins/twitter/auth/api_client.hpp"

namespace vesk_server_plugins::twitter::auth {

class TwitterClient {
public:
    // `api_url`: the v2 root (settings::api_url). `renew`: see XApiClient.
    TwitterClient(std::string token, std::string api_url, XApiClient::Renew renew = {});

    // The same client on every call.
    const XApiClient& get_client() const noexcept { return *client_; }

private:
    std::shared_ptr<const XApiClient> client_;
};

}  // namespace vesk_server_plugins::twitter::auth
