#include "fakes/ketari_server.hpp"

#include <httplib.h>

#include <cctype>
#include <functional>
#include <stdexcept>

#include "fakes/loopback_server.hpp"
#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/http_client/http_client.hpp"

namespace vesk_test {
namespace {

using vesk_core::Json;
using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

void answer_message(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    response.set_content(Json{{"message", message}}.dump(), "application/json");
}

std::string lower_text(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

Json body_json(const httplib::Request& request) {
    try {
        return Json::parse(request.body);
    } catch (const std::exception&) {
        return Json::object();
    }
}

}  // namespace

std::map<std::string, std::string> KetariSeenRequest::form() const {
    httplib::Params params;
    httplib::detail::parse_query_text(body, params);
    return {params.begin(), params.end()};
}

std::optional<std::string> KetariSeenRequest::header(const std::string& lower_name) const {
    const auto found = headers.find(lower_name);
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

std::optional<std::pair<std::string, std::string>> KetariSeenRequest::basic_auth() const {
    const auto value = header("authorization");
    if (!value || value->rfind("Basic ", 0) != 0) return std::nullopt;
    const auto decoded = vesk_core::crypto::base64_decode(value->substr(6));
    if (!decoded) return std::nullopt;
    const auto colon = decoded->find(':');
    if (colon == std::string::npos) return std::nullopt;
    return std::make_pair(decoded->substr(0, colon), decoded->substr(colon + 1));
}

FakeKetariServer::FakeKetariServer(bool keep_alive) : server_(std::make_unique<httplib::Server>()) {
    // Enough workers that concurrent callers are answered side by side (the default pool
    // has as many as the machine has cores); httplib takes the queue as a raw pointer.
    server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
    // By default one request per connection: a connection kept alive by a caller would
    // hold the fake's shutdown for the whole keep-alive time.
    if (!keep_alive) server_->set_keep_alive_max_count(1);
    install_service_routes();
    install_control_routes();
    port_ = serve_on_loopback(*server_, thread_, "fake ketari server");
}

FakeKetariServer::~FakeKetariServer() { stop_loopback(*server_, thread_); }

std::string FakeKetariServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::map<std::string, std::string> FakeKetariServer::settings() const {
    return {{"KETARI_BASE_URL", base_url()},
            {"KETARI_AUTHORIZATION_URL", base_url() + "/oauth2/authorize"},
            {"KETARI_CLIENT_ID", kClientId},
            {"KETARI_CLIENT_SECRET", kClientSecret}};
}

void FakeKetariServer::install_service_routes() {
    // Every service route: recorded, delayed, and answered from fail_next when one waits.
    const auto serve = [this](Handler handler) -> Handler {
        return [this, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
            std::chrono::milliseconds delay{0};
            {
                KetariSeenRequest seen{request.method, request.path, {}, request.body, std::chrono::steady_clock::now()};
                for (const auto& [name, value] : request.headers) seen.headers.emplace(lower_text(name), value);
                std::lock_guard lock(mutex_);
                seen_.push_back(std::move(seen));
                delay = delay_;
            }
            if (delay.count() > 0) std::this_thread::sleep_for(delay);
            if (const auto canned = take_canned(request.path)) {
                response.status = canned->status;
                response.set_content(canned->body, canned->content_type);
                return;
            }
            handler(request, response);
            hostile_json_.apply(request, response);
        };
    };

    server_->Get("/oauth2/authorize", serve([this](const httplib::Request& request, httplib::Response& response) {
        const auto redirect_uri = request.get_param_value("redirect_uri");
        if (request.get_param_value("response_type") != "code" || request.get_param_value("client_id") != kClientId ||
            request.get_param_value("scope") != "all" || redirect_uri.empty()) {
            answer_message(response, 400, "response_type=code, client_id, redirect_uri and scope=all are required");
            return;
        }
        std::vector<std::pair<std::string, std::string>> query;
        {
            std::lock_guard lock(mutex_);
            if (deny_next_ || !signed_in_) {
                deny_next_ = false;
                query = {{"error", "access_denied"}, {"state", request.get_param_value("state")}};
            } else {
                const std::string code = "code-" + std::to_string(++counter_);
                codes_[code] = Code{*signed_in_, redirect_uri};
                query = {{"code", code}, {"state", request.get_param_value("state")}, {"tenant", signed_in_->tenant}};
            }
        }
        response.status = 302;
        response.set_header("Location", vesk_core::http_client::with_query(redirect_uri, query));
    }));

    server_->Post("/oauth/token", serve([this](const httplib::Request& request, httplib::Response& response) {
        const KetariSeenRequest seen{
            request.method, request.path, {{"authorization", request.get_header_value("Authorization")}}, request.body, {}};
        const auto client = seen.basic_auth();
        if (!client || client->first != kClientId || client->second != kClientSecret) {
            answer_message(response, 401, "Invalid client credentials");
            return;
        }
        const std::string tenant = request.get_header_value("Tenant");
        if (tenant.empty()) {
            answer_message(response, 400, "Tenant header required");
            return;
        }
        const auto form = seen.form();
        const auto field = [&form](const char* name) {
            const auto found = form.find(name);
            return found == form.end() ? std::string() : found->second;
        };
        std::lock_guard lock(mutex_);
        Account account;
        if (field("grant_type") == "authorization_code") {
            const auto found = codes_.find(field("code"));
            if (found == codes_.end() || found->second.redirect_uri != field("redirect_uri") ||
                found->second.account.tenant != tenant) {
                answer_message(response, 400, "Invalid authorization code");
                return;
            }
            account = found->second.account;
            codes_.erase(found);
        } else if (field("grant_type") == "refresh_token") {
            const auto found = refresh_tokens_.find(field("refresh_token"));
            if (found == refresh_tokens_.end() || found->second.tenant != tenant) {
                answer_message(response, 400, "Invalid refresh token");
                return;
            }
            account = found->second;
            refresh_tokens_.erase(found);  // spent
        } else {
            answer_message(response, 400, "Unsupported grant type");
            return;
        }
        const auto tokens = issue_tokens_locked(account);
        response.set_content(Json{{"access_token", tokens.access_token},
                                  {"token_type", "Bearer"},
                                  {"expires_in", 3600},
                                  {"refresh_token", tokens.refresh_token},
                                  {"scope", kScope}}
                                 .dump(),
                             "application/json");
    }));

    server_->Get(R"(/(v\d+)/users/me)", serve([this](const httplib::Request& request, httplib::Response& response) {
        const std::string tenant = request.get_header_value("Tenant");
        if (tenant.empty()) {
            answer_message(response, 400, "Tenant header required");
            return;
        }
        const auto header = request.get_header_value("Authorization");
        std::lock_guard lock(mutex_);
        const auto token = header.rfind("Bearer ", 0) == 0 ? access_tokens_.find(header.substr(7)) : access_tokens_.end();
        if (token == access_tokens_.end() || token->second.tenant != tenant) {
            answer_message(response, 401, "Invalid or expired token");
            return;
        }
        const auto user = users_.find({tenant, token->second.email});
        if (user == users_.end()) {
            answer_message(response, 404, "User not found");
            return;
        }
        response.set_content(user->second.dump(), "application/json");
    }));
}

// The operations of the test methods over HTTP, for the program.
void FakeKetariServer::install_control_routes() {
    const auto ok = [](httplib::Response& response, const Json& body = Json{{"ok", true}}) {
        response.set_content(body.dump(), "application/json");
    };
    server_->Post("/_fake/users", [this, ok](const httplib::Request& request, httplib::Response& response) {
        const Json body = body_json(request);
        add_user(body.value("tenant", ""), body.value("user", Json::object()));
        ok(response);
    });
    server_->Post("/_fake/sign-in", [this, ok](const httplib::Request& request, httplib::Response& response) {
        const Json body = body_json(request);
        sign_in(body.value("email", ""), body.value("tenant", ""));
        ok(response);
    });
    server_->Post("/_fake/expire", [this, ok](const httplib::Request&, httplib::Response& response) {
        expire_access_tokens();
        ok(response);
    });
    server_->Post("/_fake/delay", [this, ok](const httplib::Request& request, httplib::Response& response) {
        set_delay(std::chrono::milliseconds(body_json(request).value("ms", 0)));
        ok(response);
    });
    server_->Post("/_fake/fail-next", [this, ok](const httplib::Request& request, httplib::Response& response) {
        const Json body = body_json(request);
        fail_next(body.value("path", ""), body.value("status", 500), body.value("body", ""),
                  body.value("content_type", "application/json"), body.value("times", 1));
        ok(response);
    });
    server_->Get("/_fake/requests", [this, ok](const httplib::Request&, httplib::Response& response) {
        Json list = Json::array();
        for (const auto& seen : requests()) {
            Json headers = Json::object();
            for (const auto& [name, value] : seen.headers) headers[name] = value;
            list.push_back({{"method", seen.method}, {"path", seen.path}, {"headers", headers}, {"body", seen.body}});
        }
        ok(response, Json{{"requests", list}, {"refreshes", refreshes()}});
    });
    server_->Post("/_fake/clear", [this, ok](const httplib::Request&, httplib::Response& response) {
        clear_requests();
        ok(response);
    });
}

void FakeKetariServer::add_user(const std::string& tenant, const Json& record) {
    std::lock_guard lock(mutex_);
    users_[{tenant, record.value("email", "")}] = record;
}

void FakeKetariServer::sign_in(const std::string& email, const std::string& tenant) {
    std::lock_guard lock(mutex_);
    signed_in_ = Account{email, tenant};
}

void FakeKetariServer::deny_next_consent() {
    std::lock_guard lock(mutex_);
    deny_next_ = true;
}

std::string FakeKetariServer::issue_code(const std::string& email, const std::string& tenant,
                                         const std::string& redirect_uri) {
    std::lock_guard lock(mutex_);
    const std::string code = "code-" + std::to_string(++counter_);
    codes_[code] = Code{Account{email, tenant}, redirect_uri};
    return code;
}

KetariTokens FakeKetariServer::issue_tokens(const std::string& email, const std::string& tenant) {
    std::lock_guard lock(mutex_);
    return issue_tokens_locked(Account{email, tenant});
}

KetariTokens FakeKetariServer::issue_tokens_locked(const Account& account) {
    const std::string n = std::to_string(++counter_);
    KetariTokens tokens{"ketari-access-" + n, "ketari-refresh-" + n};
    access_tokens_[tokens.access_token] = account;
    refresh_tokens_[tokens.refresh_token] = account;
    return tokens;
}

void FakeKetariServer::expire_access_tokens() {
    std::lock_guard lock(mutex_);
    access_tokens_.clear();
}

bool FakeKetariServer::is_access_token_active(const std::string& token) const {
    std::lock_guard lock(mutex_);
    return access_tokens_.count(token) > 0;
}

bool FakeKetariServer::is_refresh_token_active(const std::string& token) const {
    std::lock_guard lock(mutex_);
    return refresh_tokens_.count(token) > 0;
}

void FakeKetariServer::set_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

void FakeKetariServer::fail_next(const std::string& path, int status, std::string body, std::string content_type,
                                 int times) {
    std::lock_guard lock(mutex_);
    canned_[path] = Canned{status, std::move(body), std::move(content_type), times};
}

std::optional<FakeKetariServer::Canned> FakeKetariServer::take_canned(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto found = canned_.find(path);
    if (found == canned_.end()) return std::nullopt;
    Canned canned = found->second;
    if (--found->second.times <= 0) canned_.erase(found);
    return canned;
}

std::vector<KetariSeenRequest> FakeKetariServer::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::vector<KetariSeenRequest> FakeKetariServer::requests_to(const std::string& path) const {
    std::vector<KetariSeenRequest> out;
    for (auto& seen : requests()) {
        if (seen.path == path) out.push_back(std::move(seen));
    }
    return out;
}

std::size_t FakeKetariServer::calls() const {
    std::lock_guard lock(mutex_);
    return seen_.size();
}

std::size_t FakeKetariServer::refreshes() const {
    std::size_t count = 0;
    for (const auto& seen : requests_to("/oauth/token")) {
        const auto form = seen.form();
        const auto grant = form.find("grant_type");
        if (grant != form.end() && grant->second == "refresh_token") ++count;
    }
    return count;
}

void FakeKetariServer::clear_requests() {
    std::lock_guard lock(mutex_);
    seen_.clear();
}

}  // namespace vesk_test
