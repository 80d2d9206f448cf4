#include "vesk_server_plugins/common/helper/header.hpp"

#include "vesk_core/authentication/client_aware_service.hpp"
#include "vesk_core/authentication/verify_token_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/handler/header.hpp"

namespace vesk_server_plugins::common::helper {
namespace {

constexpr std::string_view kMissingUserTokenText =
    "The user token is missing: send it as \"Authorization: Bearer <token>\", or on the MCP endpoints as "
    "\"X-Api-Key: <key>:<token>\".";

}  // namespace

HeaderHelper::HeaderHelper(std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
                           std::shared_ptr<vesk_core::authentication::VerifyTokenService> token_service)
    : client_aware_service_(std::move(client_aware_service)), token_service_(std::move(token_service)) {}

std::pair<vesk_core::authentication::ClientModel, std::string> HeaderHelper::get_client_and_user_id_from_http_headers(
    const handler::ExposedDefaultHeaders& headers) const {
    const std::string& api_key = headers.x_api_key;
    auto client = client_aware_service_->get_client_by_api_key(api_key);
    if (!client) throw vesk_core::InvalidClientException(std::string(NOT_A_CLIENT));
    const auto& authorization = headers.authorization;
    // A key alone is the usual slip (an MCP client given only the key): say what is missing.
    if (!authorization || authorization->empty()) throw vesk_core::UnauthorizedException(std::string(kMissingUserTokenText));
    if (!authorization->starts_with(BEARER_TOKEN_PREFIX)) throw vesk_core::UnauthorizedException();
    const std::string token = authorization->substr(BEARER_TOKEN_PREFIX.size());
    // A token holds no blank: "Bearer Bearer <token>" names no token, however a later
    // reader would trim it.
    if (token.find_first_of(" \t") != std::string::npos) throw vesk_core::UnauthorizedException();
    std::string user_id = token_service_->verify_token_and_get_user_id(api_key, token);
    return {std::move(*client), std::move(user_id)};
}

}  // namespace vesk_server_plugins::common::helper
