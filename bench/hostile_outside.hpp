#pragma once
// The hostile outside answers of bench_hostile_memory, armed on the tests' fakes: each
// holds for every call until the fake ends, so one fake serves one call or many at once.
#include <httplib.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/hostile_serve_process.hpp"
#include "fakes/e2b_server.hpp"
#include "fakes/github_server.hpp"
#include "fakes/google_server.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http_client/http_client.hpp"

namespace vesk_bench {

inline constexpr const char* kHostileMasterKey = "hostile-memory-master";
inline constexpr const char* kHostileSearchOwner = "QELT-ADMIN";
inline constexpr const char* kHostileSandboxKey = "e2b_hostile_memory_key";

// `open` + "{},{},...{}" + `close`, about `bytes` long.
inline std::string tiny_items(std::size_t bytes, const std::string& open, const std::string& close) {
    std::string out = open;
    out.reserve(bytes + 16);
    while (out.size() + 3 + close.size() < bytes) out += "{},";
    out += "{}" + close;
    return out;
}

inline vesk_test::FakeGithubOptions hostile_github_options() {
    vesk_test::FakeGithubOptions options;
    options.keep_alive = true;  // as GitHub does; the server's client reuses connections
    options.threads = 512;      // one per connection the server may hold open, so the fake never queues a call
    return options;
}

// The server's own GitHub token, and the master key the GitHub and code calls use.
inline Settings hostile_github_settings(vesk_test::FakeGithubServer& github) {
    github.add_user("vesk-server", 1);
    Settings settings = github.settings();
    settings["GITHUB_API_KEY"] = github.issue_token("vesk-server");
    settings["VESK_WHITELISTED_KEYS"] = kHostileMasterKey;
    return settings;
}

// list_issues_comments of octo/hello #5: every page 100 comments of about 1 kB and a Link
// to a next page, without end. The path and one page's size.
inline std::pair<std::string, std::size_t> arm_comments_forever(vesk_test::FakeGithubServer& github) {
    vesk_core::Json page = vesk_core::Json::array();
    for (int i = 1; i <= 100; ++i) {
        vesk_core::Json comment =
            vesk_test::FakeGithubResources::comment_example(i, "2024-05-01T08:00:00Z", "2024-05-01T08:00:00Z");
        comment["body"] = std::string(1000, 'c');
        page.push_back(std::move(comment));
    }
    const std::string path = "/repos/octo/hello/issues/5/comments";
    const std::size_t page_bytes = page.dump().size();
    github.hostile().page_rest_forever(path, std::move(page));
    return {path, page_bytes};
}

// search_issues naming no repository: the default organisation's repositories (100 a page)
// without end, and each one's issues (100 of about 2 kB a page) without end. One issue's size.
// With `small_records` each repository is only {"id", "name", "full_name"}, so the listing
// holds many names for its bytes.
inline std::size_t arm_search_forever(vesk_test::FakeGithubServer& github, bool small_records = false) {
    using vesk_core::Json;
    const std::string owner = kHostileSearchOwner;
    Json repositories = Json::array();
    Json issues = Json::array();
    for (int n = 0; n < 100; ++n) {
        const std::string repo = "repo-" + std::to_string(n);
        const std::string full_name = owner + "/" + repo;
        if (small_records) {
            repositories.push_back(Json{{"id", 1000 + n}, {"name", repo}, {"full_name", full_name}});
            continue;
        }
        repositories.push_back(Json{{"id", 1000 + n},
                                    {"node_id", "R_" + std::to_string(n)},
                                    {"name", repo},
                                    {"full_name", full_name},
                                    {"private", false},
                                    {"owner", Json{{"login", owner}, {"id", 1}, {"type", "Organization"}}},
                                    {"html_url", "https://github.com/" + full_name},
                                    {"description", "A repository of the organisation"},
                                    {"fork", false},
                                    {"url", "https://api.github.com/repos/" + full_name}});
    }
    for (int i = 1; i <= 100; ++i) {
        Json issue = vesk_test::FakeGithubListings::issue_object(owner + "/repo-0", i, "octocat", "2024-03-01T10:00:00Z");
        issue["body"] = std::string(1700, 'b');
        issues.push_back(std::move(issue));
    }
    const std::size_t issue_bytes = issues.dump().size() / 100;
    github.hostile().page_rest_forever("/orgs/" + owner + "/repos", repositories);
    for (int n = 0; n < 100; ++n) {
        github.add_repository(owner, "repo-" + std::to_string(n));  // each one's lookup answers
        github.hostile().page_rest_forever("/repos/" + owner + "/repo-" + std::to_string(n) + "/issues", issues);
    }
    return issue_bytes;
}

// A code run "many()" whose sandbox reports 1,000 created files of 64 MiB under /out: the
// first three downloadable (the run limit stops the downloads at the third), generated as
// they are read, so many runs at once cost the fake nothing.
inline constexpr std::size_t kHostileRunFiles = 1000;
inline constexpr std::size_t kHostileRunStored = 3;  // 2 x 64 MiB fill 256 MiB of base64 but for 8 bytes
inline Settings arm_large_files_run(vesk_test::FakeE2BServer& e2b) {
    e2b.add_api_key(kHostileSandboxKey);
    Settings settings = e2b.settings();
    settings["VESK_WHITELISTED_KEYS"] = kHostileMasterKey;
    settings["CODE_INTERPRETER_MASTER_KEY"] = kHostileSandboxKey;
    vesk_test::E2BScript script;
    for (std::size_t n = 0; n < kHostileRunFiles; ++n) {
        const std::string path = "/out/f" + std::to_string(n);
        if (n < kHostileRunStored) {
            script.generated_files.emplace_back(path, std::size_t{64} << 20);
        } else {
            script.events.emplace_back(path, "EVENT_TYPE_CREATE");
        }
    }
    e2b.script("many()", std::move(script));
    return settings;
}

// Links ada@example.com's Drive through the plug-in's consent road.
inline void link_drive(vesk_test::FakeGoogleServer& google, const ServeProcess& server) {
    using vesk_core::Json;
    httplib::Client client("127.0.0.1", server.port());
    auto headers = server.user();
    const auto started = client.Post("/connectors/google_drive/integrations", headers,
                                     Json{{"callback_url", "https://app.example/linked"}}.dump(), "application/json");
    if (!started || started->status != 200) throw std::runtime_error("POST /integrations failed");
    const std::string url = Json::parse(started->body)["data"]["url"].get<std::string>();
    httplib::Params query;
    httplib::detail::parse_query_text(url.substr(url.find('?') + 1), query);
    const std::string redirect_uri = query.find("redirect_uri")->second;
    const std::string code = google.issue_code("ada@example.com", redirect_uri);
    const std::string back = vesk_core::http_client::with_query(
        "/connectors/google_drive/success-authorize-callback",
        {{"state", query.find("state")->second}, {"code", code}, {"scope", "openid email"}});
    const auto arrived = client.Get(back, headers);
    if (!arrived || arrived->status != 307) {
        throw std::runtime_error("the consent callback answered " + std::to_string(arrived ? arrived->status : 0));
    }
}

// Links ada@example.com's database (a PostgreSQL URL) to the SQL plug-in.
inline void link_sql(const ServeProcess& server, const std::string& url) {
    if (url.empty()) throw std::runtime_error("an SQL case needs PostgreSQL: --postgres-url or VESK_TEST_POSTGRES_URL");
    httplib::Client client("127.0.0.1", server.port());
    const auto registered =
        client.Post("/connectors/sql/integrations", server.user(),
                    vesk_core::Json{{"auth_type", "custom"}, {"configuration", {{"url", url}}}}.dump(), "application/json");
    if (!registered || registered->status != 200) {
        throw std::runtime_error("registering the database answered " +
                                 (registered ? std::to_string(registered->status) + " " + registered->body : "nothing"));
    }
}

// About 60 MiB of JSON rows (62,000 of about 1,014 bytes), under the SQL plug-in's default
// result limit of 64 MiB: an answer the server accepts.
inline constexpr const char* kSqlLargeResult = "SELECT repeat('x', 1000) FROM generate_series(1, 62000)";
// About 40 MiB of rows: the legitimate heavy call that must pass again after a storm.
inline constexpr const char* kSqlHeavyResult = "SELECT repeat('x', 1000) FROM generate_series(1, 41000)";

}  // namespace vesk_bench
