#include "vesk_server_plugins/twitter/oauth_requests.hpp"

#include <chrono>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/redaction/outside_text.hpp"
#include "vesk_server_plugins/common/token_refusal.hpp"
#include "vesk_server_plugins/twitter/settings.hpp"

namespace vesk_server_plugins::twitter::oauth {
namespace {

constexpr std::chrono::seconds kTimeout{10};

vesk_core::http_client::HttpResponse post_form(const vesk_core::ConfigService& config, const std::string& url,
                                               const std::vector<std::pair<std::string, std::string>>& fields,
                                               const char* what) {
    vesk_core::http_client::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.basic_auth =
        std::make_pair(common::read(&config, settings::kClientId), common::read(&config, settings::kClientSecret));
    request.form(fields);
    request.timeout = kTimeout;
    request.connect_timeout = kTimeout;
    try {
        return vesk_core::http_client::send(request);
    } catch (const vesk_core::http_client::HttpClientError& error) {
        throw vesk_core::VeskException(std::string("X's ") + what + " endpoint could not be reached: " + error.what(),
                                       502);
    }
}

}  // namespace

vesk_core::Json token_request(const vesk_core::ConfigService& config,
                              const std::vector<std::pair<std::string, std::string>>& fields, TokenGrant grant) {
    const auto response = post_form(config, common::read(&config, settings::kTokenUrl), fields, "token");
    if (response.status != 200) {
        // The log's line names none of X's answer but what token_refusal_text lets through.
        const auto secrets = common::token_request_secrets(
            fields, std::make_pair(common::read(&config, settings::kClientId), common::read(&config, settings::kClientSecret)));
        const std::string refusal = common::token_refusal_text("X's token endpoint", response, secrets);
        if (grant == TokenGrant::kRefresh) {
            // A refresh is the caller's own call: X's answer to it may echo the refresh token
            // and the client's credentials, so the caller is told the status alone.
            throw common::ProviderRefusal("The access token refresh failed at X's token endpoint (status " +
                                              std::to_string(response.status) + ").",
                                          "The access token refresh failed: " + refusal + ".");
        }
        throw common::ProviderRefusal(
            "Failed to exchange code for token: " + vesk_core::redaction::relayed_outside_text(response.body),
            "Failed to exchange code for token: " + refusal);
    }
    vesk_core::Json answer;
    try {
        answer = vesk_core::helpers::read_json_text(response.body);
    } catch (const vesk_core::helpers::UnreadableJson& error) {
        // The fault alone: the answer would hold the tokens, and its member names are not ours to show.
        if (error.fault() == vesk_core::helpers::UnreadableJson::Fault::kNotJson) {
            throw vesk_core::OutsideAnswerError("X's token answer is not JSON");
        }
        throw vesk_core::OutsideAnswerError("X's token answer could not be read: " + error.fault_text());
    }
    if (!answer.is_object()) throw vesk_core::VeskException("X's token answer is not a JSON object", 502);
    return answer;
}

long revoke_token(const vesk_core::ConfigService& config, const std::string& token, const std::string& token_type_hint) {
    return post_form(config, common::read(&config, settings::kRevokeTokenUrl),
                     {{"token", token}, {"token_type_hint", token_type_hint}}, "revocation")
        .status;
}

}  // namespace vesk_server_plugins::twitter::oauth
