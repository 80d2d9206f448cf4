#pragma once
// The credential of one call to the ketari HR service, and the stored form of its
// integration records.
//
// Stored form (the record's auth_string): the JSON object of the service's token answer,
// every member as received and in its order, with "tenant" set to the tenant (after the
// answer's members, or in the place of an answer member of that name). The record's
// scope list is the answer's "scope" cut at every comma, nothing trimmed; an answer
// without "scope" gives one empty text.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/store/third_party_integration_auth.hpp"
#include "vesk_server_plugins/auth/scheme_fwd.hpp"

namespace vesk_server_plugins::ketari::auth {

using vesk_core::Json;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Tokens and tenant of one request, with the stored account they came from (absent for
// a credential made by hand), which a token refresh reads again and updates.
class KetariCredentials {
public:
    KetariCredentials(std::string access_token, std::string refresh_token, std::string tenant,
                      std::optional<vesk_core::store::ThirdPartyIntegrationAuth> integration = std::nullopt);

    const std::string& access_token() const noexcept { return access_token_; }
    const std::string& refresh_token() const noexcept { return refresh_token_; }
    const std::string& tenant() const noexcept { return tenant_; }
    const std::optional<vesk_core::store::ThirdPartyIntegrationAuth>& integration() const noexcept {
        return integration_;
    }

    // A new list on every call: "Authorization" "Bearer <access token>", "Tenant",
    // "Content-Type" "application/json", in this order.
    HeaderList get_headers() const;
    // {"access_token", "refresh_token", "tenant"}.
    Json get_auth_data() const;

private:
    std::string access_token_;
    std::string refresh_token_;
    std::string tenant_;
    std::optional<vesk_core::store::ThirdPartyIntegrationAuth> integration_;
};

// What a request calls the service with: a user's stored account, or the default
// credential of master-key callers (its to_headers(), never refreshed).
using KetariAuth = std::variant<KetariCredentials, std::shared_ptr<const vesk_server_plugins::auth::AuthenticationScheme>>;

// The token answer with "tenant" set to `tenant`; std::invalid_argument when the answer
// is not a JSON object.
Json stored_form(Json token_answer, const std::string& tenant);
// The answer's "scope" (empty when absent or not text) cut at every comma.
std::vector<std::string> stored_scopes(const Json& token_answer);

// The stored form as a JSON object. Every error is a VeskException 500 that names the
// fault and never quotes the text, which holds tokens.
Json parse_stored_form(const std::string& auth_string);
// A text member of the stored form; the same 500 when it is missing or not text.
std::string required_member(const Json& form, const char* name);

// The credential of a stored account: its "access_token", "refresh_token" and
// "tenant", each required (500 as above).
KetariCredentials credentials_from_record(const vesk_core::store::ThirdPartyIntegrationAuth& record);

// Whether a text may travel in a request header: no control characters (CR and LF
// would start a header of their own).
bool is_header_safe(std::string_view text);

}  // namespace vesk_server_plugins::ketari::auth
