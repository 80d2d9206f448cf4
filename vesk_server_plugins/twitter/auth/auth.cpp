#include "vesk_server_plugins/twitter/auth/auth.hpp"

namespace vesk_server_plugins::twitter::auth {

TwitterClient::TwitterClient(std::string token, std::string api_url, XApiClient::Renew renew)
    : client_(std::make_shared<const XApiClient>(std::move(token), std::move(api_url), std::move(renew))) {}

}  // namespace vesk_server_plugins::twitter::auth
