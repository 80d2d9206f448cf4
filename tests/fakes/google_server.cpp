#include "fakes/google_server.hpp"

#include <httplib.h>

#include "fakes/loopback_server.hpp"
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "vesk_core/crypto/encoding.hpp"

namespace vesk_test {
namespace {

using vesk_core::Json;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string bio_text(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::vector<std::string> split_spaces(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find(' ', start);
        const auto piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty()) out.push_back(piece);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

std::string join_spaces(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out.push_back(' ');
        out += item;
    }
    return out;
}

void answer(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=UTF-8");
}

void api_error(httplib::Response& res, int status, const std::string& message, const std::string& status_name,
               const std::string& reason) {
    answer(res, status,
           Json{{"error",
                 {{"code", status},
                  {"message", message},
                  {"errors", Json::array({{{"message", message}, {"domain", "global"}, {"reason", reason}}})},
                  {"status", status_name}}}});
}

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool verify_rs256(const std::string& public_key_pem, const std::string& signing_input, const std::string& signature) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(public_key_pem.data(), static_cast<int>(public_key_pem.size())));
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    std::unique_ptr<EVP_MD_CTX, MdFree> context(EVP_MD_CTX_new());
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(signing_input.data()), signing_input.size()) == 1;
}

}  // namespace

ServiceAccountKey make_service_account_key(const std::string& client_email, const std::string& token_uri) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_RSA_gen(2048));
    if (!key) throw std::runtime_error("RSA key generation failed");
    std::unique_ptr<BIO, BioFree> private_bio(BIO_new(BIO_s_mem()));
    std::unique_ptr<BIO, BioFree> public_bio(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_PrivateKey(private_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_PUBKEY(public_bio.get(), key.get()) != 1) {
        throw std::runtime_error("Writing the RSA key failed");
    }
    ServiceAccountKey out;
    out.client_email = client_email;
    out.private_key_pem = bio_text(private_bio.get());
    out.public_key_pem = bio_text(public_bio.get());
    out.key_file = Json{{"type", "service_account"},
                        {"project_id", "fake-project"},
                        {"private_key_id", "fake-key-id-1"},
                        {"private_key", out.private_key_pem},
                        {"client_email", client_email},
                        {"client_id", "1234567890"},
                        {"auth_uri", "https://accounts.google.com/o/oauth2/auth"},
                        {"token_uri", token_uri}};
    return out;
}

FakeGoogleServer::FakeGoogleServer()
    : server_(std::make_unique<httplib::Server>()),
      drive_(std::make_unique<FakeDriveStore>([this](const std::string& authorization) { return email_for(authorization); },
                                              [this] { return base_url(); })),
      docs_(std::make_unique<FakeDocsStore>([this](const std::string& authorization) { return email_for(authorization); })),
      gmail_(std::make_unique<FakeGmailStore>([this](const std::string& authorization) { return email_for(authorization); })) {
    // One request per connection: a client that keeps its connection open would hold
    // the fake's stop for the whole keep-alive time.
    server_->set_keep_alive_max_count(1);
    docs_->on_create([this](const std::string& id, const std::string& title, const std::string& owner) {
        Json file{{"id", id}, {"name", title}, {"mimeType", "application/vnd.google-apps.document"}};
        if (!owner.empty()) file["owners"] = Json::array({Json{{"emailAddress", owner}}});
        drive_->add_file(std::move(file));
    });
    install_routes();
    port_ = serve_on_loopback(*server_, thread_, "The fake Google server");
}

FakeGoogleServer::~FakeGoogleServer() {
    stop_loopback(*server_, thread_);
}

std::string FakeGoogleServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::map<std::string, std::string> FakeGoogleServer::settings() const {
    const std::string base = base_url();
    return {{"GOOGLE_AUTH_URI", base + "/o/oauth2/auth"},
            {"GOOGLE_TOKEN_URI", base + "/token"},
            {"GOOGLE_REVOKE_URI", base + "/revoke"},
            {"GOOGLE_OAUTH2_API_ROOT", base + "/"},
            {"GOOGLE_ADMIN_API_ROOT", base + "/"},
            {"GOOGLE_DRIVE_API_ROOT", base + "/"},
            {"GOOGLE_DOCS_API_ROOT", base + "/"},
            {"GOOGLE_GMAIL_API_ROOT", base + "/"},
            {"GOOGLE_CLIENT_ID", kClientId},
            {"GOOGLE_CLIENT_SECRET", kClientSecret}};
}

void FakeGoogleServer::add_account(const Json& userinfo) {
    std::lock_guard lock(mutex_);
    accounts_[userinfo.at("email").get<std::string>()] = userinfo;
}

void FakeGoogleServer::set_userinfo(const std::string& email, Json userinfo) {
    std::lock_guard lock(mutex_);
    accounts_[email] = std::move(userinfo);
}

std::string FakeGoogleServer::new_token(const std::string& prefix) {
    return prefix + std::to_string(++counter_) + "-" + std::to_string(port_);
}

std::string FakeGoogleServer::issue_code(const std::string& email, const std::string& redirect_uri,
                                         bool with_refresh_token) {
    std::lock_guard lock(mutex_);
    const std::string code = new_token("4/fake-code-");
    codes_[code] = Code{email, redirect_uri, with_refresh_token};
    return code;
}

FakeGoogleServer::TokenPair FakeGoogleServer::issue_locked(const std::string& email,
                                                           const std::vector<std::string>& scopes, bool with_refresh) {
    TokenPair pair;
    pair.access_token = new_token("ya29.fake-access-");
    AccessToken access{email, scopes, std::nullopt, false, false};
    if (with_refresh) {
        pair.refresh_token = new_token("1//fake-refresh-");
        refresh_tokens_[pair.refresh_token] = RefreshToken{email, scopes, false};
        access.refresh_token = pair.refresh_token;
    }
    access_tokens_[pair.access_token] = access;
    return pair;
}

FakeGoogleServer::TokenPair FakeGoogleServer::issue_tokens(const std::string& email,
                                                           const std::vector<std::string>& scopes) {
    std::lock_guard lock(mutex_);
    return issue_locked(email, scopes, true);
}

void FakeGoogleServer::rotate_refresh_tokens(bool rotate) {
    std::lock_guard lock(mutex_);
    rotate_refresh_tokens_ = rotate;
}

int FakeGoogleServer::refresh_grants() const {
    std::lock_guard lock(mutex_);
    return refresh_grants_;
}

void FakeGoogleServer::set_token_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    token_delay_ = delay;
}

void FakeGoogleServer::fail_next_token(int status, Json body) {
    std::lock_guard lock(mutex_);
    token_failure_.emplace(status, std::move(body));
}

void FakeGoogleServer::expire_access_tokens() {
    std::lock_guard lock(mutex_);
    for (auto& [token, state] : access_tokens_) state.expired = true;
}

bool FakeGoogleServer::is_token_active(const std::string& token) const {
    std::lock_guard lock(mutex_);
    if (const auto it = access_tokens_.find(token); it != access_tokens_.end()) {
        return !it->second.expired && !it->second.revoked;
    }
    if (const auto it = refresh_tokens_.find(token); it != refresh_tokens_.end()) return !it->second.revoked;
    return false;
}

void FakeGoogleServer::add_service_account(const std::string& client_email, const std::string& public_key_pem) {
    std::lock_guard lock(mutex_);
    service_accounts_[client_email] = public_key_pem;
}

void FakeGoogleServer::set_groups(const std::string& user_key, Json groups) {
    std::lock_guard lock(mutex_);
    groups_[user_key] = std::move(groups);
}

std::vector<RecordedRequest> FakeGoogleServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> FakeGoogleServer::requests_to(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& request : requests_) {
        if (request.path == path) out.push_back(request);
    }
    return out;
}

void FakeGoogleServer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::optional<Json> FakeGoogleServer::last_assertion_claims() const {
    std::lock_guard lock(mutex_);
    return last_claims_;
}

const FakeGoogleServer::AccessToken* FakeGoogleServer::authorize_locked(const std::string& authorization) const {
    static const std::string kPrefix = "Bearer ";
    if (authorization.rfind(kPrefix, 0) != 0) return nullptr;
    const auto it = access_tokens_.find(authorization.substr(kPrefix.size()));
    if (it == access_tokens_.end() || it->second.expired || it->second.revoked) return nullptr;
    return &it->second;
}

std::optional<std::string> FakeGoogleServer::email_for(const std::string& authorization) const {
    std::lock_guard lock(mutex_);
    const auto* token = authorize_locked(authorization);
    if (token == nullptr) return std::nullopt;
    return token->email;
}

void FakeGoogleServer::install_routes() {
    // Every request is recorded once answered: httplib reads a body only after its
    // pre-routing step, so recording earlier would lose the form of a token request.
    server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest record = record_request(req);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(record));
        }
        hostile_json_.apply(req, res);
    });
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        hostile_json_.prepare(req);
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server_->Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
        std::map<std::string, std::string> form;
        for (auto& [key, value] : decode_form_pairs(req.body)) form[key] = value;
        const std::string grant = form["grant_type"];
        std::unique_lock lock(mutex_);
        if (token_failure_) {
            const auto [status, body] = std::move(*token_failure_);
            token_failure_.reset();
            return answer(res, status, body);
        }

        if (grant == "urn:ietf:params:oauth:grant-type:jwt-bearer") {
            const std::string assertion = form["assertion"];
            const auto first = assertion.find('.');
            const auto second = first == std::string::npos ? first : assertion.find('.', first + 1);
            if (second == std::string::npos) return answer_oauth_error(res, 400, "invalid_grant", "Invalid JWT.");
            const auto header_text = vesk_core::crypto::base64url_decode(assertion.substr(0, first));
            const auto claims_text = vesk_core::crypto::base64url_decode(assertion.substr(first + 1, second - first - 1));
            const auto signature = vesk_core::crypto::base64url_decode(assertion.substr(second + 1));
            if (!header_text || !claims_text || !signature) return answer_oauth_error(res, 400, "invalid_grant", "Invalid JWT.");
            Json header;
            Json claims;
            try {
                header = Json::parse(*header_text);
                claims = Json::parse(*claims_text);
            } catch (const Json::exception&) {
                return answer_oauth_error(res, 400, "invalid_grant", "Invalid JWT.");
            }
            if (header.value("alg", "") != "RS256") return answer_oauth_error(res, 400, "invalid_grant", "Invalid JWT Signature.");
            const std::string issuer = claims.value("iss", "");
            const auto account = service_accounts_.find(issuer);
            if (account == service_accounts_.end()) {
                return answer_oauth_error(res, 400, "invalid_grant", "Invalid grant: account not found");
            }
            if (!verify_rs256(account->second, assertion.substr(0, second), *signature)) {
                return answer_oauth_error(res, 400, "invalid_grant", "Invalid JWT Signature.");
            }
            const std::int64_t now = now_seconds();
            const std::int64_t iat = claims.value("iat", std::int64_t{0});
            const std::int64_t exp = claims.value("exp", std::int64_t{0});
            if (claims.value("aud", "") != base_url() + "/token" || exp <= now || iat > now + 60 || exp - iat > 3600) {
                return answer_oauth_error(res, 400, "invalid_grant",
                                   "Invalid JWT: Token must be a short-lived token (60 minutes) and in a reasonable "
                                   "timeframe. Check your iat and exp values in the JWT claim.");
            }
            const auto scopes = split_spaces(claims.value("scope", ""));
            if (scopes.empty()) return answer_oauth_error(res, 400, "invalid_scope", "Empty or missing scope not allowed.");
            last_claims_ = claims;
            const std::string acting = claims.contains("sub") ? claims.value("sub", "") : issuer;
            const auto pair = issue_locked(acting, scopes, false);
            return answer(res, 200, Json{{"access_token", pair.access_token}, {"expires_in", 3599}, {"token_type", "Bearer"}});
        }

        if (form["client_id"] != kClientId || form["client_secret"] != kClientSecret) {
            return answer_oauth_error(res, 401, "invalid_client", "Unauthorized");
        }
        if (grant == "authorization_code") {
            const auto code = codes_.find(form["code"]);
            if (code == codes_.end()) return answer_oauth_error(res, 400, "invalid_grant", "Malformed auth code.");
            const Code issued = code->second;
            codes_.erase(code);  // a code works once
            if (issued.redirect_uri != form["redirect_uri"]) {
                return answer_oauth_error(res, 400, "redirect_uri_mismatch", "Bad Request");
            }
            const std::vector<std::string> scopes{"openid", "https://www.googleapis.com/auth/userinfo.email",
                                                  "https://www.googleapis.com/auth/userinfo.profile"};
            const auto pair = issue_locked(issued.email, scopes, issued.with_refresh_token);
            Json body{{"access_token", pair.access_token}, {"expires_in", 3599}};
            if (issued.with_refresh_token) body["refresh_token"] = pair.refresh_token;
            body["scope"] = join_spaces(scopes);
            body["token_type"] = "Bearer";
            body["id_token"] = "fake.id.token";
            return answer(res, 200, body);
        }
        if (grant == "refresh_token") {
            auto refresh = refresh_tokens_.find(form["refresh_token"]);
            if (refresh == refresh_tokens_.end() || refresh->second.revoked) {
                return answer_oauth_error(res, 400, "invalid_grant", "Token has been expired or revoked.");
            }
            if (token_delay_.count() > 0) {
                const auto delay = token_delay_;
                lock.unlock();
                std::this_thread::sleep_for(delay);
                lock.lock();
                refresh = refresh_tokens_.find(form["refresh_token"]);
                if (refresh == refresh_tokens_.end() || refresh->second.revoked) {
                    return answer_oauth_error(res, 400, "invalid_grant", "Token has been expired or revoked.");
                }
            }
            Json body{{"access_token", ""}, {"expires_in", 3599}, {"scope", join_spaces(refresh->second.scopes)},
                      {"token_type", "Bearer"}};
            std::string owner = refresh->first;
            if (rotate_refresh_tokens_) {
                refresh->second.revoked = true;
                owner = new_token("1//fake-refresh-");
                refresh_tokens_[owner] = RefreshToken{refresh->second.email, refresh->second.scopes, false};
                refresh = refresh_tokens_.find(owner);
                body["refresh_token"] = owner;
            }
            const std::string access = new_token("ya29.fake-access-");
            access_tokens_[access] = AccessToken{refresh->second.email, refresh->second.scopes, owner, false, false};
            body["access_token"] = access;
            ++refresh_grants_;
            return answer(res, 200, body);
        }
        return answer_oauth_error(res, 400, "unsupported_grant_type", "Invalid grant_type: " + grant);
    });

    server_->Post("/revoke", [this](const httplib::Request& req, httplib::Response& res) {
        const auto question = req.target.find('?');
        std::string token;
        if (question != std::string::npos) {
            for (auto& [key, value] : decode_form_pairs(req.target.substr(question + 1))) {
                if (key == "token") token = value;
            }
        }
        std::lock_guard lock(mutex_);
        // Revoking either token of a grant ends the whole grant.
        std::optional<std::string> refresh;
        if (const auto it = access_tokens_.find(token); it != access_tokens_.end() && !it->second.expired &&
                                                        !it->second.revoked) {
            refresh = it->second.refresh_token;
            it->second.revoked = true;
        } else if (const auto found = refresh_tokens_.find(token); found != refresh_tokens_.end() && !found->second.revoked) {
            refresh = token;
        } else {
            return answer_oauth_error(res, 400, "invalid_token", "Token expired or revoked");
        }
        if (refresh) {
            refresh_tokens_[*refresh].revoked = true;
            for (auto& [key, state] : access_tokens_) {
                if (state.refresh_token == refresh) state.revoked = true;
            }
        }
        answer(res, 200, Json::object());
    });

    server_->Get("/oauth2/v2/userinfo", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        const auto* token = authorize_locked(req.get_header_value("Authorization"));
        if (token == nullptr) {
            return api_error(res, 401,
                             "Request is missing required authentication credential. Expected OAuth 2 access token, "
                             "login cookie or other valid authentication credential.",
                             "UNAUTHENTICATED", "unauthorized");
        }
        const auto account = accounts_.find(token->email);
        if (account == accounts_.end()) {
            return answer(res, 200, Json{{"id", "0"}, {"email", token->email}, {"verified_email", true}});
        }
        answer(res, 200, account->second);
    });

    drive_->install(*server_);
    docs_->install(*server_);
    gmail_->install(*server_);

    server_->Get("/admin/directory/v1/groups", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        const auto* token = authorize_locked(req.get_header_value("Authorization"));
        if (token == nullptr) {
            return api_error(res, 401, "Request had invalid authentication credentials.", "UNAUTHENTICATED",
                             "authError");
        }
        if (std::find(token->scopes.begin(), token->scopes.end(), kGroupsScope) == token->scopes.end()) {
            return api_error(res, 403, "Request had insufficient authentication scopes.", "PERMISSION_DENIED",
                             "insufficientPermissions");
        }
        std::map<std::string, std::string> query;
        const auto question = req.target.find('?');
        if (question != std::string::npos) {
            for (auto& [key, value] : decode_form_pairs(req.target.substr(question + 1))) query[key] = value;
        }
        const auto user = groups_.find(query["userKey"]);
        if (user == groups_.end()) return api_error(res, 404, "Resource Not Found: userKey", "NOT_FOUND", "notFound");
        std::size_t page_size = 200;
        if (query.count("maxResults")) {
            try {
                page_size = std::stoul(query["maxResults"]);
            } catch (const std::exception&) {
                page_size = 0;
            }
            if (page_size < 1 || page_size > 200) {
                return api_error(res, 400, "Invalid Input: maxResults", "INVALID_ARGUMENT", "invalid");
            }
        }
        std::size_t offset = 0;
        if (!query["pageToken"].empty()) {
            const std::string& page_token = query["pageToken"];
            if (page_token.rfind("page-", 0) != 0) {
                return api_error(res, 400, "Invalid Page Token", "INVALID_ARGUMENT", "invalid");
            }
            try {
                offset = std::stoul(page_token.substr(5));
            } catch (const std::exception&) {
                return api_error(res, 400, "Invalid Page Token", "INVALID_ARGUMENT", "invalid");
            }
        }
        const Json& all = user->second;
        Json body{{"kind", "admin#directory#groups"}, {"etag", "\"fake-etag\""}};
        Json page = Json::array();
        for (std::size_t i = offset; i < all.size() && page.size() < page_size; ++i) page.push_back(all[i]);
        if (!page.empty()) body["groups"] = page;
        if (offset + page.size() < all.size()) body["nextPageToken"] = "page-" + std::to_string(offset + page.size());
        answer(res, 200, body);
    });
}

}  // namespace vesk_test
