#pragma once
// A fake OAuth 2.0 provider on 127.0.0.1 speaking the standard wire (RFC 6749 and
// RFC 7009):
//   GET  /authorize   the user's consent: answers 302 to redirect_uri with code and
//                     state, or with error=access_denied when the next consent is denied
//   POST /token       form body, grant_type=authorization_code (code, redirect_uri,
//                     client_id and client_secret in the body or by HTTP basic auth):
//                     {"access_token", "token_type": "Bearer", "expires_in", "refresh_token",
//                     "scope"}; a used, unknown or mismatched code gets 400 invalid_grant,
//                     wrong client credentials 401 invalid_client
//   GET  /userinfo    with "Authorization: Bearer <access token>": {"id", "login"}
//   POST /revoke      form body token=...: 200, and the token stops working
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace vesk_test {

class FakeOAuth2Provider {
public:
    static constexpr const char* kClientId = "fixture-client";
    static constexpr const char* kClientSecret = "fixture-secret";

    FakeOAuth2Provider();
    ~FakeOAuth2Provider();
    FakeOAuth2Provider(const FakeOAuth2Provider&) = delete;
    FakeOAuth2Provider& operator=(const FakeOAuth2Provider&) = delete;

    // "http://127.0.0.1:<port>".
    std::string base_url() const;

    // The account the next consent links (its login).
    void set_next_account(std::string login);
    // The next consent is refused by the user.
    void deny_next_consent();

    // What the provider saw.
    std::vector<std::string> revoked_tokens() const;
    int token_requests() const;

private:
    struct Grant {
        std::string login;
        std::string redirect_uri;
    };

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::string next_login_ = "octo";
    bool deny_next_ = false;
    int counter_ = 0;
    int token_requests_ = 0;
    std::map<std::string, Grant> codes_;
    std::map<std::string, std::string> access_tokens_;  // token -> login
    std::vector<std::string> revoked_;
};

}  // namespace vesk_test
