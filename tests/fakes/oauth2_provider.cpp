#include "fakes/oauth2_provider.hpp"

#include <httplib.h>

#include "fakes/loopback_server.hpp"

#include <stdexcept>
#include <utility>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/crypto/hash.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http_client/http_client.hpp"

namespace vesk_test {
namespace {

using vesk_core::Json;

std::optional<std::pair<std::string, std::string>> basic_credentials(const httplib::Request& request) {
    const auto header = request.get_header_value("Authorization");
    if (header.rfind("Basic ", 0) != 0) return std::nullopt;
    const auto decoded = vesk_core::crypto::base64_decode(header.substr(6)).value_or("");
    const auto colon = decoded.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return std::make_pair(decoded.substr(0, colon), decoded.substr(colon + 1));
}

}  // namespace

FakeOAuth2Provider::FakeOAuth2Provider() : FakeOAuth2Provider(FakeOAuth2Options{}) {}

FakeOAuth2Provider::FakeOAuth2Provider(FakeOAuth2Options options)
    : options_(std::move(options)), server_(std::make_unique<httplib::Server>()) {
    if (options_.many_workers) {
        server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
        server_->set_keep_alive_max_count(1);
    }
    install_routes();
    if (options_.extra_routes) options_.extra_routes(*server_);
    port_ = serve_on_loopback(*server_, thread_, "fake OAuth2 provider");
}

void FakeOAuth2Provider::install_routes() {
    server_->Get(options_.authorize_path, [this](const httplib::Request& request, httplib::Response& response) {
        const auto redirect_uri = request.get_param_value("redirect_uri");
        const auto state = request.get_param_value("state");
        if (request.get_param_value("response_type") != "code" ||
            request.get_param_value("client_id") != options_.client_id || redirect_uri.empty()) {
            answer_oauth_error(response, 400, "invalid_request", "response_type, client_id and redirect_uri are required");
            return;
        }
        const auto challenge = request.get_param_value("code_challenge");
        if (options_.require_pkce && (challenge.empty() || request.get_param_value("code_challenge_method") != "S256")) {
            answer_oauth_error(response, 400, "invalid_request", "code_challenge with code_challenge_method S256 is required");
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
                codes_[code] = Grant{next_login_, redirect_uri, challenge};
                // X's redirect carries state and code only; the generic one the scope too.
                query = {{"code", code}, {"state", state}};
                if (!options_.require_pkce) query.emplace_back("scope", options_.scope);
            }
        }
        response.status = 302;
        response.set_header("Location", vesk_core::http_client::with_query(redirect_uri, query));
    });

    server_->Post(options_.token_path,
                  [this](const httplib::Request& request, httplib::Response& response) { token(request, response); });

    server_->Get("/userinfo", [this](const httplib::Request& request, httplib::Response& response) {
        const auto header = request.get_header_value("Authorization");
        const auto login = header.rfind("Bearer ", 0) == 0 ? access_login(header.substr(7)) : std::nullopt;
        if (!login) {
            response.status = 401;
            response.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
            return;
        }
        response.set_content(Json{{"id", "id-" + *login}, {"login", *login}}.dump(), "application/json");
    });

    server_->Post(options_.revoke_path, [this](const httplib::Request& request, httplib::Response& response) {
        if (answer_canned(options_.revoke_path, response)) return;
        std::lock_guard lock(mutex_);
        const auto token = request.get_param_value("token");
        revoked_.push_back(token);
        revocations_.push_back({token, request.get_param_value("token_type_hint"), basic_credentials(request)});
        access_tokens_.erase(token);
        refresh_tokens_.erase(token);
        response.status = 200;
        response.set_content(R"({"revoked":true})", "application/json");
    });
}

void FakeOAuth2Provider::token(const httplib::Request& request, httplib::Response& response) {
    std::chrono::milliseconds delay{0};
    {
        std::lock_guard lock(mutex_);
        ++token_requests_;
        delay = token_delay_;
    }
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    if (answer_canned(options_.token_path, response)) return;

    std::lock_guard lock(mutex_);
    const auto basic = basic_credentials(request);
    std::map<std::string, std::string> form;
    for (const auto& [name, value] : request.params) form.emplace(name, value);
    if (basic) form["basic:" + basic->first] = basic->second;
    token_forms_.push_back(form);
    if (answer_echo(request, response)) return;

    std::pair<std::string, std::string> client =
        basic ? *basic
              : std::make_pair(request.get_param_value("client_id"), request.get_param_value("client_secret"));
    if ((options_.require_basic_auth && !basic) || client.first != options_.client_id ||
        client.second != options_.client_secret) {
        answer_oauth_error(response, 401, "invalid_client", "Missing valid authorization header");
        return;
    }
    const auto grant_type = request.get_param_value("grant_type");
    const char* bad_grant = options_.require_pkce ? "invalid_request" : "invalid_grant";
    std::string login;
    if (grant_type == "authorization_code") {
        const auto found = codes_.find(request.get_param_value("code"));
        if (found == codes_.end() || found->second.redirect_uri != request.get_param_value("redirect_uri")) {
            answer_oauth_error(response, 400, bad_grant, "Value passed for the authorization code was invalid.");
            return;
        }
        if (options_.require_pkce) {
            const auto verifier = request.get_param_value("code_verifier");
            if (vesk_core::crypto::base64url_encode(vesk_core::crypto::sha256(verifier)) != found->second.challenge) {
                codes_.erase(found);
                answer_oauth_error(response, 400, "invalid_request", "Value passed for the code_verifier was invalid.");
                return;
            }
        }
        login = found->second.login;
        codes_.erase(found);  // single use
    } else if (grant_type == "refresh_token") {
        ++refresh_requests_;
        const auto found = refresh_tokens_.find(request.get_param_value("refresh_token"));
        if (found == refresh_tokens_.end()) {
            answer_oauth_error(response, 400, "invalid_request", "Value passed for the token was invalid.");
            return;
        }
        login = found->second;
        refresh_tokens_.erase(found);  // rotated: spent once
    } else {
        answer_oauth_error(response, 400, "unsupported_grant_type", "Only authorization_code and refresh_token");
        return;
    }
    response.set_header("Cache-Control", "no-store");
    response.set_content(new_tokens_answer(login), "application/json");
}

std::string FakeOAuth2Provider::new_tokens_answer(const std::string& login) {
    const std::string access = "access-" + std::to_string(++counter_);
    const std::string refresh = "refresh-" + std::to_string(counter_);
    access_tokens_[access] = login;
    refresh_tokens_[refresh] = login;
    Json answer{{"token_type", "bearer"},
                {"expires_in", options_.expires_in},
                {"access_token", access},
                {"scope", options_.scope},
                {"refresh_token", refresh}};
    if (trim_times_ > 0) {
        --trim_times_;
        for (const auto& member : trimmed_members_) answer.erase(member);
    }
    return answer.dump();
}

bool FakeOAuth2Provider::answer_canned(const std::string& path, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    const auto found = canned_.find(path);
    if (found == canned_.end()) return false;
    response.status = found->second.status;
    response.set_content(found->second.body, found->second.content_type);
    if (--found->second.times <= 0) canned_.erase(found);
    return true;
}

FakeOAuth2Provider::~FakeOAuth2Provider() { stop_loopback(*server_, thread_); }

std::string FakeOAuth2Provider::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeOAuth2Provider::set_next_account(std::string login) {
    std::lock_guard lock(mutex_);
    next_login_ = std::move(login);
}

void FakeOAuth2Provider::deny_next_consent() {
    std::lock_guard lock(mutex_);
    deny_next_ = true;
}

std::string FakeOAuth2Provider::issue_code(const std::string& login, const std::string& redirect_uri,
                                           const std::string& challenge) {
    std::lock_guard lock(mutex_);
    const std::string code = "code-" + std::to_string(++counter_);
    codes_[code] = Grant{login, redirect_uri, challenge};
    return code;
}

std::pair<std::string, std::string> FakeOAuth2Provider::issue_tokens(const std::string& login) {
    std::lock_guard lock(mutex_);
    const Json answer = Json::parse(new_tokens_answer(login));
    return {answer["access_token"].get<std::string>(), answer["refresh_token"].get<std::string>()};
}

std::optional<std::string> FakeOAuth2Provider::access_login(const std::string& access_token) const {
    std::lock_guard lock(mutex_);
    const auto found = access_tokens_.find(access_token);
    if (found == access_tokens_.end()) return std::nullopt;
    return found->second;
}

bool FakeOAuth2Provider::is_refresh_token_active(const std::string& token) const {
    std::lock_guard lock(mutex_);
    return refresh_tokens_.count(token) > 0;
}

void FakeOAuth2Provider::expire_access_tokens() {
    std::lock_guard lock(mutex_);
    access_tokens_.clear();
}

void FakeOAuth2Provider::set_token_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    token_delay_ = delay;
}

void FakeOAuth2Provider::trim_next_token_answers(std::vector<std::string> members, int times) {
    std::lock_guard lock(mutex_);
    trimmed_members_ = std::move(members);
    trim_times_ = times;
}

void FakeOAuth2Provider::echo_next_token_request(int status, bool code_as_error) {
    std::lock_guard lock(mutex_);
    echo_status_ = status;
    echo_code_as_error_ = code_as_error;
}

bool FakeOAuth2Provider::answer_echo(const httplib::Request& request, httplib::Response& response) {
    if (echo_status_ == 0) return false;
    std::string description = "could not use " + request.body + " sent with " + request.get_header_value("Authorization");
    for (const auto& [name, value] : request.params) description += "; " + name + " was " + value;
    response.status = std::exchange(echo_status_, 0);
    const std::string error = echo_code_as_error_ ? request.get_param_value("code") : "invalid_request";
    response.set_content(Json{{"error", error}, {"error_description", description}}.dump(), "application/json");
    return true;
}

void FakeOAuth2Provider::fail_next(const std::string& path, int status, std::string body, std::string content_type,
                                   int times) {
    std::lock_guard lock(mutex_);
    canned_[path] = Canned{status, std::move(body), std::move(content_type), times};
}

std::vector<std::string> FakeOAuth2Provider::revoked_tokens() const {
    std::lock_guard lock(mutex_);
    return revoked_;
}

std::vector<FakeRevocation> FakeOAuth2Provider::revocations() const {
    std::lock_guard lock(mutex_);
    return revocations_;
}

int FakeOAuth2Provider::token_requests() const {
    std::lock_guard lock(mutex_);
    return token_requests_;
}

int FakeOAuth2Provider::refresh_requests() const {
    std::lock_guard lock(mutex_);
    return refresh_requests_;
}

std::vector<std::map<std::string, std::string>> FakeOAuth2Provider::token_forms() const {
    std::lock_guard lock(mutex_);
    return token_forms_;
}

}  // namespace vesk_test
