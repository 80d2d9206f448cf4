#include "fakes/oauth2_provider.hpp"

#include <httplib.h>

#include "fakes/loopback_server.hpp"

#include <stdexcept>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http_client/http_client.hpp"

namespace vesk_test {
namespace {

using vesk_core::Json;

// Client credentials from HTTP basic auth, else from the form (RFC 6749 section 2.3.1).
std::pair<std::string, std::string> client_credentials(const httplib::Request& request) {
    const auto header = request.get_header_value("Authorization");
    if (header.rfind("Basic ", 0) == 0) {
        const auto decoded = vesk_core::crypto::base64_decode(header.substr(6)).value_or("");
        const auto colon = decoded.find(':');
        if (colon != std::string::npos) return {decoded.substr(0, colon), decoded.substr(colon + 1)};
    }
    return {request.get_param_value("client_id"), request.get_param_value("client_secret")};
}

}  // namespace

FakeOAuth2Provider::FakeOAuth2Provider() : server_(std::make_unique<httplib::Server>()) {
    server_->Get("/authorize", [this](const httplib::Request& request, httplib::Response& response) {
        const auto redirect_uri = request.get_param_value("redirect_uri");
        const auto state = request.get_param_value("state");
        if (request.get_param_value("response_type") != "code" || request.get_param_value("client_id") != kClientId ||
            redirect_uri.empty()) {
            answer_oauth_error(response, 400, "invalid_request", "response_type, client_id and redirect_uri are required");
            return;
        }
        std::vector<std::pair<std::string, std::string>> query;
        {
            std::lock_guard lock(mutex_);
            if (deny_next_) {
                deny_next_ = false;
                query = {{"error", "access_denied"}, {"error_description", "The user denied access"}, {"state", state}};
            } else {
                const std::string code = "code-" + std::to_string(++counter_);
                codes_[code] = Grant{next_login_, redirect_uri};
                query = {{"code", code}, {"state", state}, {"scope", "read"}};
            }
        }
        response.status = 302;
        response.set_header("Location", vesk_core::http_client::with_query(redirect_uri, query));
    });

    server_->Post("/token", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        ++token_requests_;
        const auto [client_id, client_secret] = client_credentials(request);
        if (client_id != kClientId || client_secret != kClientSecret) {
            answer_oauth_error(response, 401, "invalid_client", "Client authentication failed");
            return;
        }
        if (request.get_param_value("grant_type") != "authorization_code") {
            answer_oauth_error(response, 400, "unsupported_grant_type", "Only authorization_code is supported");
            return;
        }
        const auto found = codes_.find(request.get_param_value("code"));
        if (found == codes_.end() || found->second.redirect_uri != request.get_param_value("redirect_uri")) {
            answer_oauth_error(response, 400, "invalid_grant", "The code is invalid, used or was issued for another redirect_uri");
            return;
        }
        const std::string login = found->second.login;
        codes_.erase(found);  // single use
        const std::string token = "access-" + std::to_string(++counter_);
        access_tokens_[token] = login;
        response.set_header("Cache-Control", "no-store");
        response.set_content(Json{{"access_token", token},
                                  {"token_type", "Bearer"},
                                  {"expires_in", 3600},
                                  {"refresh_token", "refresh-" + std::to_string(counter_)},
                                  {"scope", "read"}}
                                 .dump(),
                             "application/json");
    });

    server_->Get("/userinfo", [this](const httplib::Request& request, httplib::Response& response) {
        const auto header = request.get_header_value("Authorization");
        std::lock_guard lock(mutex_);
        const auto found = header.rfind("Bearer ", 0) == 0 ? access_tokens_.find(header.substr(7)) : access_tokens_.end();
        if (found == access_tokens_.end()) {
            response.status = 401;
            response.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
            return;
        }
        response.set_content(Json{{"id", "id-" + found->second}, {"login", found->second}}.dump(), "application/json");
    });

    server_->Post("/revoke", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        const auto token = request.get_param_value("token");
        revoked_.push_back(token);
        access_tokens_.erase(token);
        response.status = 200;
    });

    port_ = serve_on_loopback(*server_, thread_, "fake OAuth2 provider");
}

FakeOAuth2Provider::~FakeOAuth2Provider() {
    stop_loopback(*server_, thread_);
}

std::string FakeOAuth2Provider::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeOAuth2Provider::set_next_account(std::string login) {
    std::lock_guard lock(mutex_);
    next_login_ = std::move(login);
}

void FakeOAuth2Provider::deny_next_consent() {
    std::lock_guard lock(mutex_);
    deny_next_ = true;
}

std::vector<std::string> FakeOAuth2Provider::revoked_tokens() const {
    std::lock_guard lock(mutex_);
    return revoked_;
}

int FakeOAuth2Provider::token_requests() const {
    std::lock_guard lock(mutex_);
    return token_requests_;
}

}  // namespace vesk_test
