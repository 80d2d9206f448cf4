#pragma once
// A token endpoint's answer that a sign-in or a renewal refuses (an error status, or a
// success the road does not take), as a log line may tell it: the road, the status, the
// OAuth `error` when registered and the `error_description` without the request's
// secrets (vesk_core/redaction/outside_failure.hpp), never the body, which may echo the
// request or carry tokens.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/redaction/known_secrets.hpp"
#include "vesk_core/log/log_text.hpp"

namespace vesk_server_plugins::common {

// The secrets a token request carries: every form value but the grant type, the
// redirect address, the client id, the scope and a token type hint, and the Basic
// credentials.
vesk_core::redaction::KnownSecrets token_request_secrets(
    const std::vector<std::pair<std::string, std::string>>& fields,
    const std::optional<std::pair<std::string, std::string>>& basic_auth = std::nullopt);

// "<road> answered <status>[ with error=<code>][: <error_description>]".
std::string token_refusal_text(std::string_view road, const vesk_core::http_client::HttpResponse& response,
                               const vesk_core::redaction::KnownSecrets& secrets);

// A provider's refusal of a sign-in or a renewal (its token endpoint's, or its user
// endpoint's): 401 with `message`, which may quote the provider, for the caller, and
// `log_text` for the log.
class ProviderRefusal : public vesk_core::UnauthorizedException, public vesk_core::log::LoggedAs {
public:
    ProviderRefusal(std::string message, std::string log_text)
        : UnauthorizedException(std::move(message)), LoggedAs(std::move(log_text)) {}
};

}  // namespace vesk_server_plugins::common
