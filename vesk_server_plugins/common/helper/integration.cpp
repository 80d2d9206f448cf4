#include "vesk_server_plugins/common/helper/integration.hpp"

#include <cctype>
#include <exception>
#include <stdexcept>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/crypto/random.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/common/exception.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace vesk_server_plugins::common::helper {

IntegrationHelper::IntegrationHelper(
    std::string connector_name, std::shared_ptr<vesk_core::cache::CacheService> cache,
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
    std::shared_ptr<vesk_core::authentication::VerifyTokenService> token_service,
    std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service, std::size_t token_length,
    std::int64_t state_ttl)
    : connector_name_(std::move(connector_name)),
      cache_(std::move(cache)),
      third_party_integration_service_(std::move(third_party_integration_service)),
      token_service_(std::move(token_service)),
      client_aware_service_(std::move(client_aware_service)),
      token_length_(token_length),
      state_ttl_(state_ttl) {}

std::string IntegrationHelper::create_state_hash(const Json& args, const std::string& callback_url) const {
    if (!args.is_object()) throw std::invalid_argument("OAuth2 state arguments must be a JSON object");
    Json payload = args;  // a "state_code" of the caller keeps its place and gets the new code
    payload["state_code"] = vesk_core::crypto::random_token(token_length_);
    const std::string payload_text = utils::dumps(payload);
    cache_->set(state_key(payload_text), callback_url, state_ttl_);
    return base64url_encode_padded(payload_text);
}

std::pair<Json, std::string> IntegrationHelper::get_state_data(const std::optional<std::string>& state) const {
    try {
        if (!state || state->empty()) throw std::invalid_argument("no state");
        const auto bytes = base64url_decode_padded(*state);
        if (!bytes) throw std::invalid_argument("state is not base64url with complete padding");
        if (!vesk_core::helpers::is_valid_utf8(*bytes)) throw std::invalid_argument("state is not UTF-8");
        Json payload = utils::loads(*bytes);
        // One atomic get-and-delete: of two callbacks racing with one state, one wins.
        const auto callback_url = cache_->take(state_key(utils::dumps(payload)));
        if (!callback_url || callback_url->empty()) throw InvalidOAuth2StateException();
        if (!vesk_core::helpers::is_valid_utf8(*callback_url)) throw std::invalid_argument("stored URL is not UTF-8");
        return {std::move(payload), *callback_url};
    } catch (const vesk_core::ServerBusy&) {
        // The state could not be looked at now (the open-file limit, say): that says nothing
        // of the state, and the browser may try again once the server has room.
        throw;
    } catch (...) {
        std::throw_with_nested(InvalidOAuth2StateException());
    }
}

vesk_core::store::ThirdPartyIntegrationAuth IntegrationHelper::get_integration_by_name(
    const std::string& user_identifier, const std::string& client_id, const std::string& user_id) const {
    std::optional<vesk_core::store::ThirdPartyIntegrationAuth> record;
    try {
        record = third_party_integration_service_->get_integration(client_id, user_id, connector_name_, user_identifier);
    } catch (const vesk_core::NotFoundException&) {
        std::throw_with_nested(IntegrationDoesNotExistException(connector_name_, user_identifier));
    }
    if (!record) throw IntegrationDoesNotExistException(connector_name_, user_identifier);
    return std::move(*record);
}

void IntegrationHelper::select_integration(const std::string& user_identifier, const std::string& client_id,
                                           const std::string& user_id) const {
    try {
        third_party_integration_service_->set_selected_integration(client_id, user_id, connector_name_, user_identifier);
    } catch (const vesk_core::NotFoundException&) {
        std::throw_with_nested(IntegrationDoesNotExistException(connector_name_, user_identifier));
    }
}

}  // namespace vesk_server_plugins::common::helper
