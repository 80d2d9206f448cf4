#include "fakes/github_server.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cctype>
#include <stdexcept>

#include "fakes/github_fake_paging.hpp"
#include "fakes/loopback_server.hpp"
#include "vesk_core/crypto/encoding.hpp"

namespace vesk_test {
namespace github_fake {

using vesk_core::Json;

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kDocs = "https://docs.github.com/rest";

void answer(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), kJson);
}

void message(httplib::Response& res, int status, const std::string& text, const std::string& docs = kDocs) {
    answer(res, status, Json{{"message", text}, {"documentation_url", docs}});
}

std::int64_t number_param(const httplib::Request& req, const char* name, std::int64_t fallback) {
    if (!req.has_param(name)) return fallback;
    try {
        return std::stoll(req.get_param_value(name));
    } catch (const std::exception&) {
        return fallback;
    }
}

// GitHub's "Link" header of a paged list (first/prev when not on page 1, next/last when
// not on the last page).
std::string link_header(const std::string& base, std::int64_t per_page, std::int64_t page, std::int64_t last) {
    std::vector<std::string> parts;
    const auto link = [&](std::int64_t number, const char* rel) {
        parts.push_back("<" + base + "?per_page=" + std::to_string(per_page) + "&page=" + std::to_string(number) +
                        ">; rel=\"" + rel + "\"");
    };
    if (page > 1) link(page - 1, "prev");
    if (page < last) link(page + 1, "next");
    if (page < last) link(last, "last");
    if (page > 1) link(1, "first");
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : ", ") + part;
    return out;
}

// One page of `items` with its Link header.
void answer_page(const httplib::Request& req, httplib::Response& res, const std::string& base, const Json& items,
                 const std::function<Json(const Json&)>& wrap) {
    const std::int64_t per_page = std::max<std::int64_t>(1, std::min<std::int64_t>(100, number_param(req, "per_page", 30)));
    const std::int64_t page = std::max<std::int64_t>(1, number_param(req, "page", 1));
    const auto total = static_cast<std::int64_t>(items.size());
    const std::int64_t last = std::max<std::int64_t>(1, (total + per_page - 1) / per_page);
    Json slice = Json::array();
    const auto bounds = fake_page_slice(page, per_page, total);
    for (std::int64_t i = bounds.first; i < bounds.end; ++i) slice.push_back(items[i]);
    if (last > 1) res.set_header("Link", link_header(base, per_page, page, last));
    answer(res, 200, wrap(slice));
}

Json user_json(const std::string& login, std::int64_t id) {
    return Json{{"login", login},
                {"id", id},
                {"node_id", "MDQ6VXNlcj" + std::to_string(id)},
                {"avatar_url", "https://avatars.githubusercontent.com/u/" + std::to_string(id) + "?v=4"},
                {"url", "https://api.github.com/users/" + login},
                {"html_url", "https://github.com/" + login},
                {"type", "User"},
                {"site_admin", false}};
}

Json issue_json(const std::string& full_name, int number) {
    const std::string url = "https://api.github.com/repos/" + full_name + "/issues/" + std::to_string(number);
    return Json{{"url", url},
                {"repository_url", "https://api.github.com/repos/" + full_name},
                {"html_url", "https://github.com/" + full_name + "/issues/" + std::to_string(number)},
                {"id", 1000 + number},
                {"node_id", "MDA6RW50aXR5MQ=="},
                {"number", number},
                {"title", "Test issue " + std::to_string(number)},
                {"user", user_json("octokit-fixture-user-a", 1000)},
                {"labels", Json::array()},
                {"state", "open"},
                {"locked", false},
                {"assignee", nullptr},
                {"assignees", Json::array()},
                {"milestone", nullptr},
                {"comments", 42},
                {"created_at", "2017-10-10T16:00:00Z"},
                {"updated_at", "2017-10-10T16:00:00Z"},
                {"closed_at", nullptr},
                {"author_association", "MEMBER"},
                {"body", nullptr}};
}

// The operation name of a GraphQL document ("query Name(...)"), or empty.
std::string operation_name(const std::string& document) {
    for (const std::string keyword : {"query", "mutation"}) {
        const auto at = document.find(keyword);
        if (at == std::string::npos) continue;
        std::size_t i = at + keyword.size();
        if (i >= document.size() || !std::isspace(static_cast<unsigned char>(document[i]))) continue;
        while (i < document.size() && std::isspace(static_cast<unsigned char>(document[i]))) ++i;
        std::string name;
        while (i < document.size() && (std::isalnum(static_cast<unsigned char>(document[i])) || document[i] == '_')) {
            name.push_back(document[i++]);
        }
        return name;
    }
    return {};
}

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};

void add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) throw std::runtime_error("cannot make a certificate extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

void write_pem(const std::string& path, const std::function<int(FILE*)>& write) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    const int ok = write(file);
    std::fclose(file);
    if (ok != 1) throw std::runtime_error("cannot write " + path);
}

// A self-signed certificate for 127.0.0.1, valid for a day, and its key, in `dir`.
void make_certificate(const std::string& dir, const std::string& cert_path, const std::string& key_path) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, CertFree> cert(X509_new());
    if (!key || !cert) throw std::runtime_error("cannot make a key for " + dir);
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(std::time(nullptr)));
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    add_extension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
    add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) throw std::runtime_error("cannot sign the certificate");
    write_pem(cert_path, [&](FILE* file) { return PEM_write_X509(file, cert.get()); });
    write_pem(key_path, [&](FILE* file) {
        return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
}

std::string temporary_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-github-fake-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder for the certificate");
    return pattern;
}

}  // namespace github_fake

using vesk_core::Json;

FakeGithubServer::FakeGithubServer(FakeGithubOptions options) : options_(options) {
    if (options_.tls) {
        cert_dir_ = github_fake::temporary_dir();
        ca_file_ = cert_dir_ + "/cert.pem";
        const std::string key_file = cert_dir_ + "/key.pem";
        github_fake::make_certificate(cert_dir_, ca_file_, key_file);
        server_ = std::make_unique<httplib::SSLServer>(ca_file_.c_str(), key_file.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // Enough threads by default for two workers' concurrent fetches while a latency passes;
    // httplib owns the pool its factory hook hands it (a raw pointer is its interface).
    server_->new_task_queue = [threads = options_.threads > 0 ? options_.threads : std::size_t{64}] {
        return new httplib::ThreadPool(threads);
    };
    if (options_.keep_alive) {
        server_->set_keep_alive_max_count(1000000);
        server_->set_keep_alive_timeout(1);
    } else {
        server_->set_keep_alive_max_count(1);
    }
    install_routes();
    port_ = serve_on_loopback(*server_, thread_, "The fake GitHub");
}

FakeGithubServer::~FakeGithubServer() {
    stop_loopback(*server_, thread_);
    if (!cert_dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(cert_dir_, ignored);
    }
}

std::string FakeGithubServer::base_url() const {
    return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::map<std::string, std::string> FakeGithubServer::settings() const {
    return {{"GITHUB_API_URL", base_url()},
            {"GITHUB_GRAPHQL_URL", base_url() + "/graphql"},
            {"GITHUB_WEB_URL", base_url()},
            {"GITHUB_CLIENT_ID", kClientId},
            {"GITHUB_CLIENT_SECRET", kClientSecret}};
}

void FakeGithubServer::add_user(const std::string& login, std::int64_t id) {
    std::lock_guard lock(mutex_);
    users_[login] = id;
    if (next_login_.empty()) next_login_ = login;
}

void FakeGithubServer::set_next_login(const std::string& login) {
    std::lock_guard lock(mutex_);
    next_login_ = login;
}

void FakeGithubServer::deny_next_consent() {
    std::lock_guard lock(mutex_);
    deny_next_ = true;
}

void FakeGithubServer::set_granted_scope(const std::string& scope) {
    std::lock_guard lock(mutex_);
    granted_scope_ = scope;
}

std::string FakeGithubServer::new_token() {
    // GitHub's OAuth tokens: "gho_" and 36 characters.
    std::string token = "gho_fake" + std::to_string(++counter_);
    while (token.size() < 40) token.push_back('x');
    return token;
}

std::string FakeGithubServer::issue_code(const std::string& login, const std::string& redirect_uri) {
    std::lock_guard lock(mutex_);
    const std::string code = "code" + std::to_string(++counter_);
    codes_[code] = Code{login, redirect_uri};
    return code;
}

std::string FakeGithubServer::issue_token(const std::string& login) {
    std::lock_guard lock(mutex_);
    const std::string token = new_token();
    tokens_[token] = Token{login, true};
    return token;
}

bool FakeGithubServer::is_token_active(const std::string& token) const {
    std::lock_guard lock(mutex_);
    const auto it = tokens_.find(token);
    return it != tokens_.end() && it->second.active;
}

void FakeGithubServer::script(const std::string& method, const std::string& path, int status, std::string body,
                              std::map<std::string, std::string> headers, int times) {
    std::lock_guard lock(mutex_);
    scripted_[method + " " + path].push_back(Scripted{status, std::move(body), std::move(headers), false, times});
}

void FakeGithubServer::cut_connection(const std::string& method, const std::string& path, int times) {
    std::lock_guard lock(mutex_);
    scripted_[method + " " + path].push_back(Scripted{200, {}, {}, true, times});
}

void FakeGithubServer::add_repository(const std::string& owner, const std::string& name, const std::string& owner_type) {
    std::lock_guard lock(mutex_);
    repository_owners_[owner + "/" + name] = owner_type;
}

void FakeGithubServer::add_issues(const std::string& owner, const std::string& name, int count) {
    std::lock_guard lock(mutex_);
    repository_owners_.emplace(owner + "/" + name, "Organization");
    issue_counts_[owner + "/" + name] = count;
}

void FakeGithubServer::set_search_items(Json items) {
    std::lock_guard lock(mutex_);
    search_items_ = std::move(items);
}

void FakeGithubServer::set_organization_id(const std::string& login, const std::string& node_id) {
    std::lock_guard lock(mutex_);
    organization_ids_[login] = node_id;
}

void FakeGithubServer::set_graphql_answer(const std::string& operation, Json answer) {
    std::lock_guard lock(mutex_);
    graphql_answers_[operation] = std::move(answer);
}

std::vector<RecordedRequest> FakeGithubServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> FakeGithubServer::requests_to(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& request : requests_) {
        if (request.path == path) out.push_back(request);
    }
    return out;
}

void FakeGithubServer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    remote_ports_.clear();
}

std::size_t FakeGithubServer::connection_count() const {
    std::lock_guard lock(mutex_);
    return remote_ports_.size();
}

std::optional<std::string> FakeGithubServer::bearer_login(const httplib::Request& req) const {
    const std::string authorization = req.get_header_value("Authorization");
    if (authorization.rfind("Bearer ", 0) != 0 && authorization.rfind("token ", 0) != 0) return std::nullopt;
    const std::string token = authorization.substr(authorization.find(' ') + 1);
    const auto it = tokens_.find(token);
    if (it == tokens_.end() || !it->second.active) return std::nullopt;
    return it->second.login;
}

bool FakeGithubServer::app_authorized(const httplib::Request& req) const {
    const std::string expected = std::string("Basic ") + vesk_core::crypto::base64_encode(
                                                              std::string(kClientId) + ":" + kClientSecret);
    return req.get_header_value("Authorization") == expected;
}

Json FakeGithubServer::repository_json(const std::string& owner, const std::string& name) const {
    const std::string full_name = owner + "/" + name;
    const auto type = repository_owners_.at(full_name);
    return Json{{"id", 1296269 + static_cast<std::int64_t>(std::hash<std::string>{}(full_name) % 100000)},
                {"node_id", "MDEwOlJlcG9zaXRvcnkxMjk2MjY5"},
                {"name", name},
                {"full_name", full_name},
                {"private", false},
                {"owner", Json{{"login", owner}, {"id", 1}, {"type", type}}},
                {"html_url", "https://github.com/" + full_name},
                {"description", "Repository for " + name},
                {"fork", false},
                {"url", "https://api.github.com/repos/" + full_name},
                {"default_branch", "main"},
                {"visibility", "public"}};
}

void FakeGithubServer::on(const std::string& method, const std::string& pattern, Handler handler) {
    // Two parts of the fake may serve one address (the commit listing): the first one
    // registered that leaves the status unset hands the request to the next.
    auto& chain = handler_chains_[method + " " + pattern];
    chain.push_back(std::move(handler));
    if (chain.size() > 1) return;
    auto wrapped = [this, &chain](const httplib::Request& req, httplib::Response& res) {
        if (const auto latency = latency_ms_.load(); latency > 0) std::this_thread::sleep_for(std::chrono::milliseconds(latency));
        if (answer_scripted(req, res) || hostile_.answer_rest(req, res)) return;
        for (const auto& next : chain) {
            next(req, res);
            if (res.status != -1) break;
        }
        hostile_json_.apply(req, res);
    };
    if (method == "GET") server_->Get(pattern, wrapped);
    if (method == "POST") server_->Post(pattern, wrapped);
    if (method == "DELETE") server_->Delete(pattern, wrapped);
    if (method == "PATCH") server_->Patch(pattern, wrapped);
    if (method == "PUT") server_->Put(pattern, wrapped);
}

bool FakeGithubServer::answer_scripted(const httplib::Request& req, httplib::Response& res) {
    Scripted scripted;
    {
        std::lock_guard lock(mutex_);
        const auto it = scripted_.find(req.method + " " + req.path);
        if (it == scripted_.end() || it->second.empty()) return false;
        scripted = it->second.front();
        if (--it->second.front().times <= 0) it->second.erase(it->second.begin());
    }
    if (scripted.cut) {
        // The headers promise a body that never comes: the client sees the connection
        // end mid-answer.
        res.set_content_provider(
            64, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return true;
    }
    res.status = scripted.status;
    for (const auto& [name, value] : scripted.headers) res.set_header(name, value);
    if (!scripted.body.empty() || scripted.status != 204) res.set_content(scripted.body, github_fake::kJson);
    return true;
}

void FakeGithubServer::install_routes() {
    // Recorded once answered: httplib reads a body only after its pre-routing step.
    server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(mutex_);
        remote_ports_.insert(req.remote_port);
        if (options_.record) requests_.push_back(record_request(req));
    });

    on("GET", "/login/oauth/authorize", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string redirect_uri = req.get_param_value("redirect_uri");
        const std::string state = req.get_param_value("state");
        if (req.get_param_value("client_id") != kClientId || redirect_uri.empty()) {
            return github_fake::message(res, 404, "Not Found");
        }
        std::lock_guard lock(mutex_);
        std::vector<std::pair<std::string, std::string>> back;
        if (deny_next_) {
            deny_next_ = false;
            back = {{"error", "access_denied"},
                    {"error_description", "The user has denied your application access."},
                    {"state", state}};
        } else {
            const std::string code = "code" + std::to_string(++counter_);
            codes_[code] = Code{next_login_, redirect_uri};
            back = {{"code", code}, {"state", state}};
        }
        std::string location = redirect_uri + (redirect_uri.find('?') == std::string::npos ? "?" : "&");
        for (std::size_t i = 0; i < back.size(); ++i) {
            location += (i ? "&" : "") + back[i].first + "=" + httplib::detail::encode_query_param(back[i].second);
        }
        res.set_redirect(location, 302);
    });

    on("POST", "/login/oauth/access_token", [this](const httplib::Request& req, httplib::Response& res) {
        std::map<std::string, std::string> form;
        for (auto& [key, value] : decode_form_pairs(req.body)) form[key] = value;
        const auto oauth_error = [&](const char* error, const char* description) {
            github_fake::answer(res, 200,
                   Json{{"error", error},
                        {"error_description", description},
                        {"error_uri", "https://docs.github.com/apps/managing-oauth-apps/"
                                      "troubleshooting-oauth-app-access-token-request-errors"}});
        };
        if (form["client_id"] != kClientId || form["client_secret"] != kClientSecret) {
            return oauth_error("incorrect_client_credentials",
                               "The client_id and/or client_secret passed are incorrect.");
        }
        std::lock_guard lock(mutex_);
        const auto code = codes_.find(form["code"]);
        if (code == codes_.end()) return oauth_error("bad_verification_code", "The code passed is incorrect or expired.");
        const Code grant = code->second;
        codes_.erase(code);
        if (form["redirect_uri"] != grant.redirect_uri) {
            return oauth_error("redirect_uri_mismatch", "The redirect_uri MUST match the registered callback URL.");
        }
        const std::string token = new_token();
        tokens_[token] = Token{grant.login, true};
        github_fake::answer(res, 200, Json{{"access_token", token}, {"token_type", "bearer"}, {"scope", granted_scope_}});
    });

    on("GET", "/user", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        const auto login = bearer_login(req);
        if (!login) return github_fake::message(res, 401, "Bad credentials");
        const auto id = users_.find(*login);
        github_fake::answer(res, 200, github_fake::user_json(*login, id == users_.end() ? 1 : id->second));
    });

    on("DELETE", R"(/applications/([^/]+)/(grant|token))", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.matches[1].str() != kClientId || !app_authorized(req)) return github_fake::message(res, 401, "Bad credentials");
        std::string token;
        try {
            token = Json::parse(req.body).at("access_token").get<std::string>();
        } catch (const std::exception&) {
            return github_fake::message(res, 422, "Invalid request.");
        }
        std::lock_guard lock(mutex_);
        const auto found = tokens_.find(token);
        if (found == tokens_.end() || !found->second.active) return github_fake::message(res, 404, "Not Found");
        if (req.matches[2].str() == "grant") {
            // The whole authorisation of the app by that user ends: every token of it.
            for (auto& [_, other] : tokens_) {
                if (other.login == found->second.login) other.active = false;
            }
        } else {
            found->second.active = false;
        }
        res.status = 204;
    });

    on("GET", R"(/repos/([^/]+)/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        if (!bearer_login(req)) return github_fake::message(res, 401, "Bad credentials");
        const std::string owner = req.matches[1].str();
        const std::string name = req.matches[2].str();
        if (!repository_owners_.count(owner + "/" + name)) {
            return github_fake::message(res, 404, "Not Found", "https://docs.github.com/rest/repos/repos#get-a-repository");
        }
        github_fake::answer(res, 200, repository_json(owner, name));
    });

    on("GET", R"(/orgs/([^/]+)/repos)", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        if (!bearer_login(req)) return github_fake::message(res, 401, "Bad credentials");
        const std::string org = req.matches[1].str();
        Json items = Json::array();
        for (const auto& [full_name, type] : repository_owners_) {
            const auto slash = full_name.find('/');
            if (full_name.substr(0, slash) == org && type == "Organization") {
                items.push_back(repository_json(org, full_name.substr(slash + 1)));
            }
        }
        if (items.empty()) return github_fake::message(res, 404, "Not Found", "https://docs.github.com/rest/repos/repos#list-organization-repositories");
        github_fake::answer_page(req, res, "https://api.github.com/organizations/1/repos", items, [](const Json& page) { return page; });
    });

    const auto count_seeded_issues = [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        if (!bearer_login(req)) return github_fake::message(res, 401, "Bad credentials");
        const std::string full_name = req.matches[1].str() + "/" + req.matches[2].str();
        const auto count = issue_counts_.find(full_name);
        if (count == issue_counts_.end()) return github_fake::message(res, 404, "Not Found");
        Json items = Json::array();
        for (int number = count->second; number >= 1; --number) items.push_back(github_fake::issue_json(full_name, number));
        github_fake::answer_page(req, res, "https://api.github.com/repositories/1000/issues", items, [](const Json& page) { return page; });
    };
    listings_.install([this](const std::string& method, const std::string& pattern, Handler handler) { on(method, pattern, std::move(handler)); },
                      [this](const httplib::Request& req) { std::lock_guard lock(mutex_); return bearer_login(req).has_value(); },
                      count_seeded_issues);

    on("GET", "/search/issues", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        if (!bearer_login(req)) return github_fake::message(res, 401, "Bad credentials");
        if (!req.has_param("q") || req.get_param_value("q").empty()) {
            return github_fake::answer(res, 422,
                          Json{{"message", "Validation Failed"},
                               {"errors", Json::array({Json{{"resource", "Search"}, {"field", "q"}, {"code", "missing"}}})},
                               {"documentation_url", "https://docs.github.com/v3/search"}});
        }
        if (auto seeded = pull_commit_search(req)) return github_fake::answer(res, seeded->status, seeded->body);
        const auto total = search_items_.size();
        github_fake::answer_page(req, res, "https://api.github.com/search/issues", search_items_, [total](const Json& page) {
            return Json{{"total_count", total}, {"incomplete_results", false}, {"items", page}};
        });
    });

    on("POST", "/graphql", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        if (!bearer_login(req)) return github_fake::message(res, 401, "Bad credentials", "https://docs.github.com/graphql");
        Json body;
        try {
            body = Json::parse(req.body);
        } catch (const std::exception&) {
            return github_fake::message(res, 400, "Problems parsing JSON", "https://docs.github.com/graphql");
        }
        const std::string document = body.value("query", std::string());
        const Json variables = body.contains("variables") ? body["variables"] : Json::object();
        const std::string operation = github_fake::operation_name(document);
        if (auto hostile = hostile_.answer_graphql(operation)) return github_fake::answer(res, 200, *hostile);
        if (const auto it = graphql_answers_.find(operation); it != graphql_answers_.end()) {
            return github_fake::answer(res, 200, it->second);
        }
        if (auto board = pull_commits_.graphql(operation, variables)) return github_fake::answer(res, board->status, board->body);
        if (operation == "OrganizationId") {
            const std::string login = variables.value("login", std::string());
            const auto id = organization_ids_.find(login);
            if (id == organization_ids_.end()) {
                return github_fake::answer(res, 200,
                              Json{{"data", Json{{"organization", nullptr}}},
                                   {"errors", Json::array({Json{{"type", "NOT_FOUND"},
                                                                {"path", Json::array({"organization"})},
                                                                {"locations", Json::array({Json{{"line", 1}, {"column", 31}}})},
                                                                {"message", "Could not resolve to an Organization with the "
                                                                            "login of '" + login + "'."}}})}});
            }
            return github_fake::answer(res, 200, Json{{"data", Json{{"organization", Json{{"id", id->second}}}}}});
        }
        if (auto seeded = graphql_.answer(operation, document, variables)) return github_fake::answer(res, 200, *seeded);
        github_fake::answer(res, 200,
               Json{{"errors", Json::array({Json{{"message", "No such operation in this fake: " + operation},
                                                 {"extensions", Json{{"code", "undefinedOperation"}}}}})}});
    });

    // Steering for the program form (tests/node): seeds and what arrived, as JSON.
    server_->Post("/_fake/users", [this](const httplib::Request& req, httplib::Response& res) {
        const Json body = Json::parse(req.body, nullptr, false);
        add_user(body.value("login", ""), body.value("id", 0));
        github_fake::answer(res, 200, Json{{"ok", true}});
    });
    server_->Post("/_fake/next-login", [this](const httplib::Request& req, httplib::Response& res) {
        set_next_login(Json::parse(req.body, nullptr, false).value("login", ""));
        github_fake::answer(res, 200, Json{{"ok", true}});
    });
    server_->Post("/_fake/issues", [this](const httplib::Request& req, httplib::Response& res) {
        const Json body = Json::parse(req.body, nullptr, false);
        graphql_.add_issues(body.value("owner", ""), body.value("repo", ""), body.value("count", 0));
        github_fake::answer(res, 200, Json{{"ok", true}});
    });
    // A repository with `count` listed issues, and a board of items with the given statuses.
    server_->Post("/_fake/listed-issues", [this](const httplib::Request& req, httplib::Response& res) {
        const Json body = Json::parse(req.body, nullptr, false);
        const std::string owner = body.value("owner", ""), repo = body.value("repo", "");
        add_repository(owner, repo);
        for (int i = 1; i <= body.value("count", 0); ++i) {
            listings_.add_issue(owner + "/" + repo, FakeGithubListings::issue_object(owner + "/" + repo, i, "octocat",
                                                                                     "2024-03-0" + std::to_string(i % 9 + 1) + "T10:00:00Z"));
        }
        graphql_.add_issues(owner, repo, body.value("count", 0));
        github_fake::answer(res, 200, Json{{"ok", true}});
    });
    server_->Post("/_fake/token", [this](const httplib::Request& req, httplib::Response& res) {
        github_fake::answer(res, 200, Json{{"token", issue_token(Json::parse(req.body, nullptr, false).value("login", ""))}});
    });
    server_->Post("/_fake/board", [this](const httplib::Request& req, httplib::Response& res) {
        const Json body = Json::parse(req.body, nullptr, false);
        std::vector<Json> items;
        for (const auto& status : body.value("statuses", Json::array())) {
            items.push_back(FakeGithubPullCommits::board_item(std::to_string(items.size() + 1), status.get<std::string>()));
        }
        pull_commits_.add_board(body.value("org", ""), body.value("number", 0), std::move(items));
        github_fake::answer(res, 200, Json{{"ok", true}});
    });
    server_->Post("/_fake/issue-contributions", [this](const httplib::Request& req, httplib::Response& res) {
        const Json body = Json::parse(req.body, nullptr, false);
        graphql_.add_issue_contributions(body.value("login", ""), body.value("repository", ""), body.value("count", 0));
        github_fake::answer(res, 200, Json{{"ok", true}});
    });
    server_->Get("/_fake/requests", [this](const httplib::Request&, httplib::Response& res) {
        Json out = Json::array();
        for (const auto& request : requests()) {
            if (request.path.rfind("/_fake/", 0) != 0) out.push_back(Json{{"method", request.method}, {"path", request.path}});
        }
        github_fake::answer(res, 200, out);
    });

    // The statistics first: of the commit listing they answer only the author-filtered calls.
    stats_.install([this](const std::string& method, const std::string& pattern, Handler handler) { on(method, pattern, std::move(handler)); });
    resources_.install([this](const std::string& method, const std::string& pattern, Handler handler) { on(method, pattern, std::move(handler)); });

    install_pull_commit_routes();
    // Any other address: GitHub's 404, unless a test scripted its answer.
    for (const char* method : {"GET", "POST", "DELETE", "PATCH", "PUT"}) {
        on(method, ".*", [](const httplib::Request&, httplib::Response& res) { github_fake::message(res, 404, "Not Found"); });
    }
}

}  // namespace vesk_test
