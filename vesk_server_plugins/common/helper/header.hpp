#pragma once
// The identity behind a request: the client that owns the "X-Api-Key" value and the
// user whose bearer token is in "Authorization". The client is resolved first, so a
// request with a bad key and a bad token fails on the key. A master key names no client
// and is refused here: plug-ins that serve master keys test for one before they ask.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "vesk_core/authentication/client_model.hpp"
#include "vesk_core/host_fwd.hpp"

namespace vesk_server_plugins::handler {
struct ExposedDefaultHeaders;
}

namespace vesk_server_plugins::common::helper {

class HeaderHelper {
public:
    static constexpr std::string_view BEARER_TOKEN_PREFIX = "Bearer ";
    static constexpr std::string_view NOT_A_CLIENT = "Not a valid client (are you using a master key?)";

    HeaderHelper(std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
                 std::shared_ptr<vesk_core::authentication::VerifyTokenService> token_service);

    // (client, user id). InvalidClientException NOT_A_CLIENT for a key of no client;
    // UnauthorizedException when "Authorization" is absent, empty or does not start with
    // "Bearer " exactly; the token service's own error for a token it refuses. The token
    // is the text after the 7-character prefix, unchanged.
    std::pair<vesk_core::authentication::ClientModel, std::string> get_client_and_user_id_from_http_headers(
        const handler::ExposedDefaultHeaders& headers) const;

private:
    std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service_;
    std::shared_ptr<vesk_core::authentication::VerifyTokenService> token_service_;
};

}  // namespace vesk_server_plugins::common::helper
