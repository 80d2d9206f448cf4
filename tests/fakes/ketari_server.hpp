#pragma once
// A fake of the ketari HR service on 127.0.0.1, on the wire the plug-in speaks:
//   GET  /oauth2/authorize  the consent page: 302 to redirect_uri with code, state and
//                           tenant of the signed-in account, or error=access_denied
//   POST /oauth/token       form body, HTTP Basic with the client id and secret, header
//                           "Tenant"; grant_type authorization_code (code, redirect_uri,
//                           both checked) or refresh_token. Refresh tokens are single use
//                           and rotated on every refresh, as OAuth2 services commonly
//                           issue them. Answer {"access_token", "token_type",
//                           "expires_in", "refresh_token", "scope"}.
//   GET  /<version>/users/me  Bearer token and "Tenant": the user's record of that tenant
// Errors are {"message": ...}: 400 for a bad request or grant, 401 for bad client
// credentials or a token that is unknown, expired or of another tenant.
//
// Tests steer it through its methods; the program ketari_server_main (for the Node test)
// through the same operations under /_fake/ (see ketari_server.cpp), which are neither
// delayed nor counted.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/hostile_json.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace httplib {
class Server;
}

namespace vesk_test {

struct KetariSeenRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    std::chrono::steady_clock::time_point arrived{};

    std::map<std::string, std::string> form() const;
    std::optional<std::string> header(const std::string& lower_name) const;
    // The (user, password) of HTTP Basic, when sent.
    std::optional<std::pair<std::string, std::string>> basic_auth() const;
};

struct KetariTokens {
    std::string access_token;
    std::string refresh_token;
};

class FakeKetariServer {
public:
    static constexpr const char* kClientId = "ketari-fixture-client";
    static constexpr const char* kClientSecret = "ketari-fixture-secret";
    static constexpr const char* kScope = "users:read,employees:read";

    // `keep_alive`: callers may send many requests on one connection (as for load: this
    // httplib accepts only 5 connections waiting at once, more wait for a SYN resend).
    explicit FakeKetariServer(bool keep_alive = false);
    ~FakeKetariServer();
    FakeKetariServer(const FakeKetariServer&) = delete;
    FakeKetariServer& operator=(const FakeKetariServer&) = delete;

    // "http://127.0.0.1:<port>".
    std::string base_url() const;
    // KETARI_BASE_URL, KETARI_AUTHORIZATION_URL, KETARI_CLIENT_ID, KETARI_CLIENT_SECRET.
    std::map<std::string, std::string> settings() const;

    // A user of `tenant`; `record` is what /users/me answers and holds its "email".
    void add_user(const std::string& tenant, const vesk_core::Json& record);
    // The account the next consent signs in, and whether the user refuses it.
    void sign_in(const std::string& email, const std::string& tenant);
    void deny_next_consent();
    // A code or tokens as the consent and the code exchange would give them.
    std::string issue_code(const std::string& email, const std::string& tenant, const std::string& redirect_uri);
    KetariTokens issue_tokens(const std::string& email, const std::string& tenant);

    // Every access token issued so far stops working.
    void expire_access_tokens();
    bool is_access_token_active(const std::string& token) const;
    bool is_refresh_token_active(const std::string& token) const;
    // Each answer waits this long first (the service's latency).
    void set_delay(std::chrono::milliseconds delay);
    // The next `times` requests to `path` get this answer instead.
    void fail_next(const std::string& path, int status, std::string body,
                   std::string content_type = "application/json", int times = 1);
    // The next `times` answers to `path` are the fake's own with the member at the JSON
    // pointer `member` made hostile (hostile_json.hpp: 100,000 levels, 1e400, beyond 64
    // bits, invalid UTF-8).
    void answer_hostile_json(const std::string& path, const std::string& member, HostileJson kind, int times = 1) {
        hostile_json_.arm(path, member, kind, times);
    }

    // What it was sent (control requests left out).
    std::vector<KetariSeenRequest> requests() const;
    std::vector<KetariSeenRequest> requests_to(const std::string& path) const;
    std::size_t calls() const;
    std::size_t refreshes() const;  // token requests with grant_type=refresh_token
    void clear_requests();

private:
    struct Account {
        std::string email;
        std::string tenant;
    };
    struct Code {
        Account account;
        std::string redirect_uri;
    };
    struct Canned {
        int status;
        std::string body;
        std::string content_type;
        int times;
    };

    void install_service_routes();
    void install_control_routes();
    KetariTokens issue_tokens_locked(const Account& account);
    std::optional<Canned> take_canned(const std::string& path);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, vesk_core::Json> users_;  // (tenant, email)
    std::optional<Account> signed_in_;
    bool deny_next_ = false;
    std::chrono::milliseconds delay_{0};
    int counter_ = 0;
    std::map<std::string, Code> codes_;
    std::map<std::string, Account> access_tokens_;
    std::map<std::string, Account> refresh_tokens_;
    std::map<std::string, Canned> canned_;
    std::vector<KetariSeenRequest> seen_;
    HostileJsonAnswers hostile_json_;
};

}  // namespace vesk_test
