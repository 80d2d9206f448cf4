#pragma once
// The OAuth2 state of one connector, kept once in the host's cache, and the lookup of a
// stored integration by its account identifier.
//
// State text: the base64url form (RFC 4648 section 5, "=" padding kept) of the UTF-8
// bytes of a JSON object in the standard text form (utils/json_text.hpp): the caller's
// members in their order, then "state_code", `token_length` random bytes as base64url
// without padding (86 characters for 64 bytes). Cache entry: key
// "<connector>-cache-state-<that JSON text>", value the caller's callback URL, lifetime
// `state_ttl` seconds. The key is rebuilt from the decoded payload, so a state validates
// only if every member, in the same order, is the one issued, and only for the same
// connector. Validation takes the entry in one atomic step: two callbacks racing with
// one state cannot both pass.
#include "vesk_core/crypto/encoding.hpp"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_core/store/third_party_integration_auth.hpp"

namespace vesk_server_plugins::common::helper {

using vesk_core::Json;

class IntegrationHelper {
public:
    static constexpr std::size_t DEFAULT_TOKEN_LENGTH = 64;
    static constexpr std::int64_t DEFAULT_STATE_TTL = 300;

    IntegrationHelper(std::string connector_name, std::shared_ptr<vesk_core::cache::CacheService> cache,
                      std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service,
                      std::shared_ptr<vesk_core::authentication::VerifyTokenService> token_service,
                      std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service,
                      std::size_t token_length = DEFAULT_TOKEN_LENGTH, std::int64_t state_ttl = DEFAULT_STATE_TTL);

    const std::string& connector_name() const noexcept { return connector_name_; }
    std::size_t token_length() const noexcept { return token_length_; }
    std::int64_t state_ttl() const noexcept { return state_ttl_; }

    // Stores the callback URL under a new state and gives the state text. `args` must
    // be a JSON object (std::invalid_argument otherwise); a cache failure reaches the
    // caller.
    std::string create_state_hash(const Json& args, const std::string& callback_url) const;

    // The decoded payload and the callback URL of a state issued here, consumed so it
    // works once. Every failure (missing, undecodable, unknown, expired, used, the cache
    // failing) is InvalidOAuth2StateException (400 "invalid_request"), with the
    // replaced error nested as its cause, but a server with no room to look now (its
    // open-file limit: ServerBusy, 503), which is thrown as it is.
    std::pair<Json, std::string> get_state_data(const std::optional<std::string>& state) const;

    // The stored record; IntegrationDoesNotExistException (404) when the store has none
    // (or raises NotFoundException, nested as the cause). Other store errors pass.
    vesk_core::store::ThirdPartyIntegrationAuth get_integration_by_name(const std::string& user_identifier,
                                                                        const std::string& client_id,
                                                                        const std::string& user_id) const;

    // Makes that account the one used without "x-vesk-integration";
    // IntegrationDoesNotExistException (404, the store's NotFoundException nested) when
    // the user has no such account.
    void select_integration(const std::string& user_identifier, const std::string& client_id,
                            const std::string& user_id) const;

    // "<connector>-cache-state" (the "-" before the JSON text is added by the key).
    std::string cache_state_prefix() const { return connector_name_ + "-cache-state"; }

private:
    std::string state_key(const std::string& payload_text) const { return cache_state_prefix() + "-" + payload_text; }

    std::string connector_name_;
    std::shared_ptr<vesk_core::cache::CacheService> cache_;
    std::shared_ptr<vesk_core::store::ThirdPartyIntegrationService> third_party_integration_service_;
    std::shared_ptr<vesk_core::authentication::VerifyTokenService> token_service_;
    std::shared_ptr<vesk_core::authentication::ClientAwareService> client_aware_service_;
    std::size_t token_length_;
    std::int64_t state_ttl_;
};

// base64url with "=" padding, and its strict reverse (complete padding required).
using vesk_core::crypto::base64url_decode_padded;
using vesk_core::crypto::base64url_encode_padded;

}  // namespace vesk_server_plugins::common::helper
