#pragma once
// A fake of Google's OAuth 2.0 and API endpoints on 127.0.0.1, speaking Google's wire
// formats: POST /token (authorization_code, refresh_token and jwt-bearer grants),
// POST /revoke, GET /oauth2/v2/userinfo, GET /admin/directory/v1/groups with paging and
// the Drive v3 API (drive_store.hpp), the Docs v1 API (docs_store.hpp) and the Gmail v1
// API (gmail_store.hpp).
// Service-account assertions are verified (RS256) with the account's public key.
//
// Tests point the plug-ins at it with settings(): every Google address setting.
#include <cstdint>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/docs_store.hpp"
#include "fakes/drive_store.hpp"
#include "fakes/gmail_store.hpp"
#include "fakes/hostile_json.hpp"
#include "fakes/recorded_request.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace httplib {
class Server;
}

namespace vesk_test {

// An RSA key pair made for one test, and the JSON key file of a service account with it.
struct ServiceAccountKey {
    std::string client_email;
    std::string private_key_pem;
    std::string public_key_pem;
    vesk_core::Json key_file;  // what GOOGLE_SERVICE_ACCOUNT_CREDENTIAL holds
};
ServiceAccountKey make_service_account_key(const std::string& client_email, const std::string& token_uri);

class FakeGoogleServer {
public:
    static constexpr const char* kClientId = "fake-client-id.apps.googleusercontent.com";
    static constexpr const char* kClientSecret = "fake-client-secret";
    static constexpr const char* kGroupsScope = "https://www.googleapis.com/auth/admin.directory.group.readonly";

    FakeGoogleServer();
    ~FakeGoogleServer();
    FakeGoogleServer(const FakeGoogleServer&) = delete;
    FakeGoogleServer& operator=(const FakeGoogleServer&) = delete;

    int port() const noexcept { return port_; }
    std::string base_url() const;  // http://127.0.0.1:<port>
    // Every Google address setting pointed here, and the client id and secret.
    std::map<std::string, std::string> settings() const;

    // --- accounts and grants -----------------------------------------------------
    void add_account(const vesk_core::Json& userinfo);  // needs "email"
    // What /userinfo answers for the tokens of `email` from now on (a profile without
    // "email", as a grant without the e-mail scope gets).
    void set_userinfo(const std::string& email, vesk_core::Json userinfo);
    // A single-use authorization code for that account, valid for `redirect_uri`.
    std::string issue_code(const std::string& email, const std::string& redirect_uri, bool with_refresh_token = true);
    // A token pair as an earlier consent would have left it.
    struct TokenPair {
        std::string access_token;
        std::string refresh_token;
    };
    TokenPair issue_tokens(const std::string& email, const std::vector<std::string>& scopes = {});
    // Makes every access token issued so far expired (Google answers 401 for them).
    void expire_access_tokens();
    // From now on each refresh grant spends its refresh token and answers a new one (a
    // provider that rotates; a spent token is refused as revoked).
    void rotate_refresh_tokens(bool rotate);
    // Refresh-token grants answered with a token so far.
    int refresh_grants() const;
    // Each token answer waits this long first.
    void set_token_delay(std::chrono::milliseconds delay);
    // The next /token request is answered with this status and JSON body, whatever it asks.
    void fail_next_token(int status, vesk_core::Json body);
    bool is_token_active(const std::string& token) const;
    // Service accounts whose assertions /token accepts.
    void add_service_account(const std::string& client_email, const std::string& public_key_pem);
    // Directory groups of a user (the API's group objects), listed in pages.
    void set_groups(const std::string& user_key, vesk_core::Json groups);
    // The next `times` answers to `path` (of this server, Drive, Docs or Gmail) are the
    // fake's own with the member at the JSON pointer `member` made hostile
    // (hostile_json.hpp: 100,000 levels, 1e400, beyond 64 bits, invalid UTF-8).
    void answer_hostile_json(const std::string& path, const std::string& member, HostileJson kind, int times = 1) {
        hostile_json_.arm(path, member, kind, times);
    }

    // The Drive behind /drive/v3/ and /upload/drive/v3/.
    FakeDriveStore& drive() noexcept { return *drive_; }
    // The Docs behind /v1/documents.
    FakeDocsStore& docs() noexcept { return *docs_; }
    // The Gmail mailboxes behind /gmail/v1/users/.
    FakeGmailStore& gmail() noexcept { return *gmail_; }
    // The e-mail behind "Bearer <token>" while that token is valid.
    std::optional<std::string> email_for(const std::string& authorization) const;

    // --- what arrived ------------------------------------------------------------
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& path) const;
    void clear_requests();
    // The claims of the last accepted service-account assertion.
    std::optional<vesk_core::Json> last_assertion_claims() const;

private:
    struct AccessToken {
        std::string email;
        std::vector<std::string> scopes;
        std::optional<std::string> refresh_token;
        bool expired = false;
        bool revoked = false;
    };
    struct RefreshToken {
        std::string email;
        std::vector<std::string> scopes;
        bool revoked = false;
    };
    struct Code {
        std::string email;
        std::string redirect_uri;
        bool with_refresh_token = true;
    };

    void install_routes();
    std::string new_token(const std::string& prefix);
    TokenPair issue_locked(const std::string& email, const std::vector<std::string>& scopes, bool with_refresh);
    const AccessToken* authorize_locked(const std::string& authorization) const;

    mutable std::mutex mutex_;
    std::unique_ptr<httplib::Server> server_;
    std::unique_ptr<FakeDriveStore> drive_;
    std::unique_ptr<FakeDocsStore> docs_;
    std::unique_ptr<FakeGmailStore> gmail_;
    std::thread thread_;
    int port_ = 0;
    std::uint64_t counter_ = 0;
    std::map<std::string, vesk_core::Json> accounts_;
    std::map<std::string, Code> codes_;
    std::map<std::string, AccessToken> access_tokens_;
    std::map<std::string, RefreshToken> refresh_tokens_;
    std::map<std::string, std::string> service_accounts_;  // email -> public key PEM
    std::map<std::string, vesk_core::Json> groups_;
    std::vector<RecordedRequest> requests_;
    std::optional<vesk_core::Json> last_claims_;
    HostileJsonAnswers hostile_json_;
    bool rotate_refresh_tokens_ = false;
    int refresh_grants_ = 0;
    std::chrono::milliseconds token_delay_{0};
    std::optional<std::pair<int, vesk_core::Json>> token_failure_;
};

}  // namespace vesk_test
