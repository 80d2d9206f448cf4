#include "vesk_server_plugins/google/oauth/token_endpoint.hpp"

#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/common/token_answer.hpp"
#include "vesk_server_plugins/common/token_refusal.hpp"
#include "vesk_server_plugins/google/oauth/google_errors.hpp"

namespace vesk_server_plugins::google::oauth {
namespace {

namespace http = vesk_core::http_client;
using vesk_core::Json;

std::vector<std::string> split_scopes(const std::string& text) {
    std::vector<std::string> scopes;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find(' ', start);
        const auto piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty()) scopes.push_back(piece);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return scopes;
}

TokenGrant post_grant(const std::string& what, const std::string& token_uri,
                      const std::vector<std::pair<std::string, std::string>>& fields) {
    if (!http::is_http_url(token_uri)) {
        throw GoogleAuthError(what + " failed: the token endpoint address is not an http(s) URL.", 500);
    }
    http::HttpRequest request;
    request.method = "POST";
    request.url = token_uri;
    request.timeout = kTokenRequestTimeout;
    request.form(fields);
    request.header("Accept", "application/json");
    const auto response = http::send(request);
    if (!response.ok()) {
        throw GoogleAuthError::from_token_response(what, response, common::token_request_secrets(fields));
    }

    Json body;
    try {
        body = vesk_core::helpers::read_json_text(response.body);
    } catch (const vesk_core::helpers::UnreadableJson& error) {
        if (error.fault() == vesk_core::helpers::UnreadableJson::Fault::kNotJson) {
            throw GoogleAuthError(what + " failed: Google's token endpoint answered something that is not JSON.", 502);
        }
        // The fault alone: a token answer's member names are not ours to show either.
        throw GoogleAuthError(what + " failed: Google's token answer could not be read: " + error.fault_text() + ".",
                              502);
    }
    auto access_token = common::usable_token(body, "access_token");
    if (!access_token) {
        throw GrantWithoutAccessToken(what + " failed: Google's token answer holds no access token.",
                                      common::usable_token(body, "refresh_token"));
    }
    TokenGrant grant;
    grant.access_token = std::move(*access_token);
    if (const auto it = body.find("refresh_token"); it != body.end() && it->is_string()) {
        grant.refresh_token = it->get<std::string>();
    }
    if (const auto it = body.find("expires_in"); it != body.end() && it->is_number()) {
        const double seconds = it->get<double>();
        if (seconds >= 0 && seconds < 1e9) {
            grant.expiry_us = now_unix_us() + static_cast<std::int64_t>(seconds * 1e6);
        }
    }
    if (const auto it = body.find("scope"); it != body.end() && it->is_string()) {
        grant.scopes = split_scopes(it->get<std::string>());
    }
    return grant;
}

}  // namespace

std::int64_t now_unix_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string authorization_url(const std::string& auth_uri, const AuthorizationRequest& request) {
    std::string scope;
    for (const auto& item : request.scopes) {
        if (!scope.empty()) scope.push_back(' ');
        scope += item;
    }
    std::vector<std::pair<std::string, std::string>> params{
        {"response_type", "code"},
        {"client_id", request.client_id},
        {"redirect_uri", request.redirect_uri},
        {"scope", scope},
        {"state", request.state},
    };
    params.insert(params.end(), request.extra.begin(), request.extra.end());
    return http::with_query(auth_uri, params);
}

TokenGrant exchange_authorization_code(const std::string& token_uri, const ClientSecrets& client,
                                       const std::string& code, const std::string& redirect_uri) {
    return post_grant("The authorization code exchange", token_uri,
                      {{"grant_type", "authorization_code"},
                       {"code", code},
                       {"redirect_uri", redirect_uri},
                       {"client_id", client.client_id},
                       {"client_secret", client.client_secret}});
}

TokenGrant refresh_access_token(const std::string& token_uri, const ClientSecrets& client,
                                const std::string& refresh_token) {
    return post_grant("The access token refresh", token_uri,
                      {{"grant_type", "refresh_token"},
                       {"refresh_token", refresh_token},
                       {"client_id", client.client_id},
                       {"client_secret", client.client_secret}});
}

TokenGrant jwt_bearer_grant(const std::string& token_uri, const std::string& assertion) {
    return post_grant("The service account token request", token_uri,
                      {{"grant_type", "urn:ietf:params:oauth:grant-type:jwt-bearer"}, {"assertion", assertion}});
}

long revoke_token(const std::string& revoke_uri, const std::string& token) {
    if (!http::is_http_url(revoke_uri)) {
        throw http::HttpClientError("The token revocation address is not an http(s) URL.");
    }
    http::HttpRequest request;
    request.method = "POST";
    request.url = http::with_query(revoke_uri, {{"token", token}});
    request.timeout = kTokenRequestTimeout;
    request.header("content-type", "application/x-www-form-urlencoded");
    return http::send(request).status;
}

}  // namespace vesk_server_plugins::google::oauth
