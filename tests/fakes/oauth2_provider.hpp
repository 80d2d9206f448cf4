#pragma once
// A fake OAuth 2.0 provider on 127.0.0.1 speaking the standard wire (RFC 6749, RFC 7009
// and, when asked, RFC 7636):
//   GET  <authorize>  the user's consent: answers 302 to redirect_uri with code and
//                     state, or with error=access_denied when the next consent is denied;
//                     with PKCE required, code_challenge and code_challenge_method=S256
//                     are required and kept with the code
//   POST <token>      form body; client_id and client_secret by HTTP Basic (or, unless
//                     Basic is required, in the body):
//                     grant_type=authorization_code (code, redirect_uri, and with PKCE
//                     the code_verifier whose S256 challenge was given) or
//                     grant_type=refresh_token (single use, a new refresh token each
//                     time: a spent or unknown one gets 400 invalid_request)
//                     answer {"token_type": "bearer", "expires_in", "access_token",
//                     "scope", "refresh_token"}; a used, unknown or mismatched code gets
//                     400 invalid_grant (invalid_request with PKCE, as X answers), wrong
//                     client credentials 401 invalid_client
//   GET  /userinfo    with "Authorization: Bearer <access token>": {"id", "login"}
//   POST <revoke>     form body token=... (token_type_hint optional): 200, and the token
//                     stops working
// Options name the paths, the client, the scope and extra routes of the service around
// the provider (an API that checks its access tokens through access_login()).
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vesk_test {

struct FakeOAuth2Options {
    std::string client_id = "fixture-client";
    std::string client_secret = "fixture-secret";
    std::string authorize_path = "/authorize";
    std::string token_path = "/token";
    std::string revoke_path = "/revoke";
    std::string scope = "read";
    bool require_pkce = false;
    bool require_basic_auth = false;
    int expires_in = 3600;
    // Many connections answered side by side (load tests), each request on its own.
    bool many_workers = false;
    // Installs the service's own routes before the server starts.
    std::function<void(httplib::Server&)> extra_routes;
};

struct FakeRevocation {
    std::string token;
    std::string hint;
    std::optional<std::pair<std::string, std::string>> basic_auth;
};

class FakeOAuth2Provider {
public:
    static constexpr const char* kClientId = "fixture-client";
    static constexpr const char* kClientSecret = "fixture-secret";

    FakeOAuth2Provider();
    explicit FakeOAuth2Provider(FakeOAuth2Options options);
    ~FakeOAuth2Provider();
    FakeOAuth2Provider(const FakeOAuth2Provider&) = delete;
    FakeOAuth2Provider& operator=(const FakeOAuth2Provider&) = delete;

    // "http://127.0.0.1:<port>".
    std::string base_url() const;
    const FakeOAuth2Options& options() const noexcept { return options_; }

    // The account the next consent links (its login).
    void set_next_account(std::string login);
    // The next consent is refused by the user.
    void deny_next_consent();

    // A code as the consent gives it (`challenge` as sent with the consent, S256).
    std::string issue_code(const std::string& login, const std::string& redirect_uri, const std::string& challenge = "");
    // Tokens as an exchange gives them: (access token, refresh token).
    std::pair<std::string, std::string> issue_tokens(const std::string& login);
    // The login an access token belongs to, while it works.
    std::optional<std::string> access_login(const std::string& access_token) const;
    bool is_refresh_token_active(const std::string& token) const;
    // Every access token issued so far stops working.
    void expire_access_tokens();

    // Each token answer waits this long first.
    void set_token_delay(std::chrono::milliseconds delay);
    // The next `times` token answers leave these members out.
    void trim_next_token_answers(std::vector<std::string> members, int times = 1);
    // The next `times` answers of `path` are this instead (status, body, content type).
    void fail_next(const std::string& path, int status, std::string body,
                   std::string content_type = "application/json", int times = 1);
    // The next token request is answered `status` with an OAuth error that quotes it, as
    // a provider that echoes what it read: the `error_description` holds its raw form
    // body, its Authorization header and each form value decoded, and the `error` is the
    // code it carried when `code_as_error`, else "invalid_request". The form is kept in
    // token_forms() as any other.
    void echo_next_token_request(int status, bool code_as_error);
    // Whether a canned answer for `path` waits; answers it when so (for extra routes).
    bool answer_canned(const std::string& path, httplib::Response& response);

    // What the provider saw.
    std::vector<std::string> revoked_tokens() const;
    std::vector<FakeRevocation> revocations() const;
    int token_requests() const;
    int refresh_requests() const;
    // The form bodies sent to the token endpoint, with the Basic credentials.
    std::vector<std::map<std::string, std::string>> token_forms() const;

private:
    struct Grant {
        std::string login;
        std::string redirect_uri;
        std::string challenge;
    };
    struct Canned {
        int status;
        std::string body;
        std::string content_type;
        int times;
    };

    void install_routes();
    void token(const httplib::Request& request, httplib::Response& response);
    bool answer_echo(const httplib::Request& request, httplib::Response& response);  // callers hold mutex_
    std::string new_tokens_answer(const std::string& login);  // callers hold mutex_

    FakeOAuth2Options options_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::string next_login_ = "octo";
    bool deny_next_ = false;
    int counter_ = 0;
    int token_requests_ = 0;
    int refresh_requests_ = 0;
    std::chrono::milliseconds token_delay_{0};
    int echo_status_ = 0;
    bool echo_code_as_error_ = false;
    std::vector<std::string> trimmed_members_;
    int trim_times_ = 0;
    std::map<std::string, Canned> canned_;
    std::map<std::string, Grant> codes_;
    std::map<std::string, std::string> access_tokens_;   // token -> login
    std::map<std::string, std::string> refresh_tokens_;  // token -> login
    std::vector<std::string> revoked_;
    std::vector<FakeRevocation> revocations_;
    std::vector<std::map<std::string, std::string>> token_forms_;
};

}  // namespace vesk_test
