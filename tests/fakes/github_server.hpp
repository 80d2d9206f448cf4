#pragma once
// A fake of GitHub on 127.0.0.1 speaking GitHub's wire (REST shapes after the recorded
// fixtures of @octokit/fixtures: get-repository, search-issues, paginate-issues and its
// Link headers, errors {"message", "documentation_url"}):
//
//   GET    /login/oauth/authorize          the user's consent: 302 to redirect_uri with
//                                          code and state (error=access_denied when denied)
//   POST   /login/oauth/access_token       form body: {"access_token", "token_type",
//                                          "scope"}; a bad code or client answers 200
//                                          with {"error", "error_description", "error_uri"}
//   GET    /user                           the token's user; 401 "Bad credentials"
//   DELETE /applications/{id}/grant|token  Basic auth of the app; 204, 404 unknown, 401
//   GET    /repos/{owner}/{repo}           a repository; 404
//   GET    /orgs/{org}/repos               an organisation's repositories, paged
//   GET    /repos/{owner}/{repo}/issues    issues, paged with "Link"
//   GET    /search/issues                  {"total_count", "incomplete_results", "items"}
//   POST   /graphql                        answers by operation name from seeded data
//                                          (github_graphql.hpp)
//
// Tests can script the next answers of a path (status and body, or a connection cut
// short), turn on hostile modes (hostile()), and read every request that arrived. With
// tls the fake serves HTTPS with a certificate made for the run (ca_file() is the PEM to
// trust).
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/github_fake_resources.hpp"
#include "fakes/github_fake_listings.hpp"
#include "fakes/github_fake_commits.hpp"
#include "fakes/github_fake_hostile.hpp"
#include "fakes/github_fake_stats.hpp"
#include "fakes/github_graphql.hpp"
#include "fakes/hostile_json.hpp"
#include "fakes/recorded_request.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vesk_test {

struct FakeGithubOptions {
    bool tls = false;
    // Keep connections open between requests (a benchmark); tests close each one so the
    // fake stops at once.
    bool keep_alive = false;
    // Requests are recorded unless a benchmark turns it off.
    bool record = true;
    // Threads answering at once (0: 64); a slowed fake needs one per caller.
    std::size_t threads = 0;
};

class FakeGithubServer {
public:
    static constexpr const char* kClientId = "Iv1.fake0github0app";
    static constexpr const char* kClientSecret = "fake-github-client-secret";

    explicit FakeGithubServer(FakeGithubOptions options = {});
    ~FakeGithubServer();
    FakeGithubServer(const FakeGithubServer&) = delete;
    FakeGithubServer& operator=(const FakeGithubServer&) = delete;

    std::string base_url() const;  // http(s)://127.0.0.1:<port>
    int port() const noexcept { return port_; }
    const std::string& ca_file() const noexcept { return ca_file_; }
    // GITHUB_API_URL, GITHUB_GRAPHQL_URL and GITHUB_WEB_URL pointed here, and the app's
    // client id and secret.
    std::map<std::string, std::string> settings() const;

    // --- users, consent and tokens ---------------------------------------------------
    void add_user(const std::string& login, std::int64_t id);
    // The account the next consent at /login/oauth/authorize signs in.
    void set_next_login(const std::string& login);
    void deny_next_consent();
    // The scope text the next token answers carry ("" for none).
    void set_granted_scope(const std::string& scope);
    // A single-use code for that user, valid for `redirect_uri`.
    std::string issue_code(const std::string& login, const std::string& redirect_uri);
    // A token as an earlier consent would have left it.
    std::string issue_token(const std::string& login);
    bool is_token_active(const std::string& token) const;

    // --- scripted answers -----------------------------------------------------------
    // The next `times` requests of `method` on `path` get this answer instead.
    void script(const std::string& method, const std::string& path, int status, std::string body,
                std::map<std::string, std::string> headers = {}, int times = 1);
    // The next `times` requests of `method` on `path` lose their connection mid-answer.
    void cut_connection(const std::string& method, const std::string& path, int times = 1);
    // The next `times` answers to `path` are the fake's own with the member at the JSON
    // pointer `member` made hostile (hostile_json.hpp: 100,000 levels, 1e400, beyond 64
    // bits, invalid UTF-8).
    void answer_hostile_json(const std::string& path, const std::string& member, HostileJson kind, int times = 1) {
        hostile_json_.arm(path, member, kind, times);
    }

    // --- REST and GraphQL data ------------------------------------------------------
    // A repository; an owner of type "User" is a personal account, not an organisation.
    void add_repository(const std::string& owner, const std::string& name, const std::string& owner_type = "Organization");
    // `count` issues numbered count..1 in a repository (newest first, as GitHub lists them).
    void add_issues(const std::string& owner, const std::string& name, int count);
    // Issue-search items every search answers, paged by per_page and page.
    void set_search_items(vesk_core::Json items);
    void set_organization_id(const std::string& login, const std::string& node_id);
    // The whole answer {"data", "errors"} of a named GraphQL operation, in place of the
    // answer from the seeded data.
    void set_graphql_answer(const std::string& operation, vesk_core::Json answer);
    // The seeded GraphQL data: issues, pull requests, projects, contributions.
    FakeGithubGraphql& graphql() noexcept { return graphql_; }
    // Created issues, comments, commits, collaborators, releases, pulls, languages.
    FakeGithubResources& resources() noexcept { return resources_; }
    // Seeded issue and pull-request listings with their query (github_fake_listings.hpp).
    FakeGithubListings& listings() noexcept { return listings_; }
    // Every later call waits this long before it is answered (no lock held meanwhile).
    void set_latency(std::chrono::milliseconds latency) { latency_ms_ = latency.count(); }
    // Pull requests with commits and Projects V2 boards (github_fake_commits.hpp).
    FakeGithubPullCommits& pull_commits() noexcept { return pull_commits_; }
    // Repository statistics, contributors, commit totals, profiles, members.
    FakeGithubStats& stats() noexcept { return stats_; }
    // Answers GitHub never gives: listings without end, repeated cursors
    // (github_fake_hostile.hpp).
    FakeGithubHostile& hostile() noexcept { return hostile_; }

    // --- what arrived ---------------------------------------------------------------
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& path) const;
    void clear_requests();
    // How many connections the requests arrived on.
    std::size_t connection_count() const;

private:
    struct Scripted {
        int status = 200;
        std::string body;
        std::map<std::string, std::string> headers;
        bool cut = false;
        int times = 1;
    };
    struct Token {
        std::string login;
        bool active = true;
    };
    struct Code {
        std::string login;
        std::string redirect_uri;
    };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    void install_routes();
    void install_pull_commit_routes();
    std::optional<FakeGithubPullCommits::Answer> pull_commit_search(const httplib::Request& req) const;
    void on(const std::string& method, const std::string& pattern, Handler handler);
    bool answer_scripted(const httplib::Request& req, httplib::Response& res);
    // The login behind "Authorization: Bearer <token>", if that token is active.
    std::optional<std::string> bearer_login(const httplib::Request& req) const;
    bool app_authorized(const httplib::Request& req) const;
    vesk_core::Json repository_json(const std::string& owner, const std::string& name) const;
    std::string new_token();

    FakeGithubOptions options_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::string cert_dir_;
    std::string ca_file_;

    mutable std::mutex mutex_;
    std::uint64_t counter_ = 0;
    std::map<std::string, std::int64_t> users_;
    std::string next_login_;
    bool deny_next_ = false;
    std::string granted_scope_ = "repo,project,read:user,read:org";
    std::map<std::string, Code> codes_;
    std::map<std::string, Token> tokens_;
    std::map<std::string, std::vector<Scripted>> scripted_;  // "METHOD path" -> queue
    std::map<std::string, std::string> repository_owners_;    // "owner/name" -> owner type
    std::map<std::string, int> issue_counts_;
    vesk_core::Json search_items_ = vesk_core::Json::array();
    std::map<std::string, std::string> organization_ids_;
    std::map<std::string, vesk_core::Json> graphql_answers_;
    FakeGithubGraphql graphql_;
    FakeGithubResources resources_;
    FakeGithubListings listings_;
    std::atomic<long long> latency_ms_{0};
    FakeGithubPullCommits pull_commits_;
    FakeGithubStats stats_;
    FakeGithubHostile hostile_;
    HostileJsonAnswers hostile_json_;
    std::vector<RecordedRequest> requests_;
    // Filled while the routes are installed, read-only afterwards.
    std::map<std::string, std::vector<Handler>> handler_chains_;
    std::set<int> remote_ports_;
};

}  // namespace vesk_test
