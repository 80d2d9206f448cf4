// The memory `vesk serve` takes for one call whose outside answers are hostile, at the
// default settings: each case starts a fresh `vesk serve` of this build tree as a child
// process (its own data folder, a port of its own, the fakes' addresses in its
// environment), reads its resident size while idle, makes one call over HTTP, then reads
// its peak resident size (VmHWM of /proc/<pid>/status) and its resident size right after
// the call and a while later (VmRSS), when the memory returner has had its turns.
//
//   github_comments_forever   GitHub list_issues_comments: every page 100 comments of
//                             about 1 kB and a Link to a next page, without end
//   github_search_forever     GitHub search_issues naming no repository: the default
//                             organisation's repositories (100 a page) without end, and
//                             each one's issues (100 of about 2 kB a page) without end
//   drive_search_30mb         Drive search_files whose files listing is 30 MB of {}
//   drive_search_60mb         the same, 60 MB
//   drive_recent_30mb         Drive list_recent_files_from_yesterday, its first listing
//                             30 MB of {}
//   github_releases_30mb      GitHub list_releases answered 30 MB of {}
//   github_releases_30mb_real GitHub list_releases answered 30 MB of the fake's release objects
//                             with 8 kB bodies
//   code_run_large_files      a code run whose sandbox reports 1,000 created files of
//                             64 MiB (only the first three exist: the run limit stops the
//                             downloads at the third)
//
// Usage: bench_hostile_memory [--settle-seconds N] [--vesk PATH] [--keep] [--keep-alive] [--calls N] [CASE...]
// (default: every case, 60 s, the `vesk` of this tree beside bench/). One line per case
// as it ends, then a table. --keep leaves each case's folder (/tmp/vesk-hostile-memory-*: the
// data folder, the server's log, the answer). The caller's connection is closed once the
// answer is in, unless --keep-alive keeps it open while the server settles. --calls N makes
// the case's call N times in a row on one server (the figures after the last), to see
// whether what stays after one call grows with more.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/e2b_server.hpp"
#include "fakes/github_server.hpp"
#include "fakes/google_server.hpp"
#include "support/child_processes.hpp"
#include "support/free_port.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http_client/http_client.hpp"

namespace {

using vesk_core::Json;
using Settings = std::map<std::string, std::string>;

struct Options {
    int settle_seconds = 60;
    bool keep_files = false;
    int calls_per_case = 1;          // --calls N: the same call N times in a row, measured after the last
    bool keep_alive_client = false;  // --keep-alive: the connection stays open through the settling
    std::string vesk_binary;
};

// --- the server process ---------------------------------------------------------------

struct Memory {
    long hwm_kb = -1;
    long rss_kb = -1;
};

Memory memory_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    Memory out;
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) out.hwm_kb = std::stol(line.substr(6));
        if (line.rfind("VmRSS:", 0) == 0) out.rss_kb = std::stol(line.substr(6));
    }
    return out;
}

// The children get this program's environment plus their settings: with only the path,
// home, temporary folder and language left in it, no setting of the caller's shell
// changes a default.
void keep_only_basic_environment() {
    std::vector<std::pair<std::string, std::string>> kept;
    for (const char* name : {"PATH", "HOME", "TMPDIR", "LANG"}) {
        if (const char* value = std::getenv(name)) kept.emplace_back(name, value);
    }
    ::clearenv();
    for (const auto& [name, value] : kept) ::setenv(name.c_str(), value.c_str(), 1);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `vesk serve` on a data folder of its own, with one client and one end user made by the
// CLI first.
class ServeProcess {
public:
    ServeProcess(const Options& options, Settings settings) : options_(options), settings_(std::move(settings)) {
        char pattern[] = "/tmp/vesk-hostile-memory-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        log_ = dir_ + "/serve.log";
        const std::string data = "--data-dir=" + dir_ + "/data";
        std::filesystem::create_directories(dir_ + "/data");
        key_ = first_line(cli({"client", "create", "bench", data}));
        const std::string issued = cli({"user", "create", "ada@example.com", "--client-key", key_, data});
        const auto at = issued.find("token=");
        if (key_.empty() || at == std::string::npos) throw std::runtime_error("the CLI made no client or user: " + issued);
        token_ = first_line(issued.substr(at + 6));

        port_ = vesk_test::unused_loopback_port();
        settings_["VESK_API_URL"] = base_url();
        settings_.emplace("VESK_LOG_LEVEL", "info");
        serve_ = std::make_unique<vesk_test::ChildProcess>(
            options_.vesk_binary,
            std::vector<std::string>{"serve", "--host", "127.0.0.1", "--port", std::to_string(port_), data}, settings_,
            log_);
        const std::string listening = " on http://127.0.0.1:" + std::to_string(port_);
        const bool up = vesk_test::wait_until(
            [&] { return read_file(log_).find(listening) != std::string::npos || !serve_->running(); },
            std::chrono::seconds(60));
        if (!serve_->running()) throw std::runtime_error("vesk serve exited: " + read_file(log_).substr(0, 2000));
        if (!up) throw std::runtime_error("vesk serve did not start");
    }
    ~ServeProcess() {
        // SIGTERM first, for a clean end; what still runs after that gets the child's SIGKILL.
        serve_->kill(SIGTERM);
        serve_->wait(std::chrono::seconds(30));
        serve_.reset();
        if (!options_.keep_files) std::filesystem::remove_all(dir_);
    }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    pid_t pid() const noexcept { return serve_->pid(); }
    int port() const noexcept { return port_; }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const std::string& dir() const noexcept { return dir_; }
    httplib::Headers user() const { return {{"X-Api-Key", key_}, {"Authorization", "Bearer " + token_}}; }

private:
    static std::string first_line(const std::string& text) {
        std::string line = text.substr(0, text.find('\n'));
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        return line;
    }
    // What `vesk <words>` writes on standard output. The shell sends its standard error,
    // where the CLI talks to a person, to a file of its own, so the output is the key and
    // token lines alone.
    std::string cli(const std::vector<std::string>& words) {
        const std::string errors = dir_ + "/cli.log";
        std::vector<std::string> args{"-c", "exec \"$@\" 2>>\"$0\"", errors, options_.vesk_binary};
        args.insert(args.end(), words.begin(), words.end());
        const auto run = vesk_test::run_program("/bin/sh", args, settings_, std::chrono::seconds(120));
        if (run.status != 0) throw std::runtime_error("vesk " + words.front() + " failed: " + read_file(errors));
        return run.output;
    }

    const Options& options_;
    Settings settings_;
    std::string dir_;
    std::string log_;
    std::string key_;
    std::string token_;
    int port_ = 0;
    std::unique_ptr<vesk_test::ChildProcess> serve_;
};

// --- one measured call ----------------------------------------------------------------

struct Call {
    std::string method = "POST";
    std::string path;
    httplib::Headers headers;
    std::string body = "{}";
    std::function<void()> arm;  // sets the fake's one-time hostile answer before each call
};

struct Row {
    std::string name;
    int status = 0;
    std::string detail;  // the first 150 characters of what the answer says
    std::size_t answer_bytes = 0;
    double seconds = 0;
    long idle_kb = 0;      // VmRSS just before the call
    long start_hwm_kb = 0; // VmHWM just before the call (the start's own peak)
    long hwm_kb = 0;       // VmHWM right after the call
    long rss_after_kb = 0; // VmRSS right after the call
    std::vector<std::pair<int, long>> rss_later;  // seconds after the call, VmRSS
    std::vector<long> rss_between;  // --calls N: VmRSS after each call before the last
    std::string outside;  // what the fake saw
    std::string error;
};

std::string detail_of(const httplib::Result& answer) {
    if (!answer) return "no answer: " + httplib::to_string(answer.error());
    std::string text;
    try {
        const Json body = Json::parse(answer->body);
        if (body.is_object() && body.contains("detail")) {
            text = body["detail"].is_string() ? body["detail"].get<std::string>() : body["detail"].dump();
        } else if (body.is_object() && body.contains("meta") && body["meta"].is_object() &&
                   body["meta"].contains("errors") && !body["meta"]["errors"].empty()) {
            text = "meta.errors " + body["meta"]["errors"].dump();
        } else if (body.is_object() && body.contains("data") && body["data"].is_object() &&
                   body["data"].contains("result") && body["data"]["result"].is_string()) {
            // A code run: how many files came back, and how its summary ends.
            const std::string result = body["data"]["result"].get<std::string>();
            text = "artifacts " + std::to_string(body["data"].value("artifacts", Json::array()).size()) + "; summary ends \"" +
                   result.substr(result.size() > 120 ? result.size() - 120 : 0) + "\"";
        } else if (body.is_object() && body.contains("data") && body["data"].is_array()) {
            text = "data " + std::to_string(body["data"].size()) + " items; meta " + body.value("meta", Json()).dump();
        } else {
            text = body.dump();
        }
    } catch (const std::exception&) {
        text = answer->body;
    }
    return text.substr(0, 150);
}

Row measure(const std::string& name, const Options& options, const ServeProcess& server, const Call& call,
            const std::function<std::string()>& outside) {
    Row row;
    row.name = name;
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the start's work settles
    const Memory idle = memory_of(server.pid());
    row.idle_kb = idle.rss_kb;
    row.start_hwm_kb = idle.hwm_kb;

    httplib::Client client("127.0.0.1", server.port());
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(1800, 0);
    client.set_write_timeout(60, 0);
    const auto began = std::chrono::steady_clock::now();
    const auto send = [&] {
        if (call.arm) call.arm();
        return call.method == "GET" ? client.Get(call.path, call.headers)
                                    : client.Post(call.path, call.headers, call.body, "application/json");
    };
    for (int earlier = 1; earlier < options.calls_per_case; ++earlier) {
        const auto answer = send();
        row.rss_between.push_back(memory_of(server.pid()).rss_kb);
        if (!answer) break;
    }
    const auto answer = send();
    row.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const Memory after = memory_of(server.pid());
    row.hwm_kb = after.hwm_kb;
    row.rss_after_kb = after.rss_kb;
    row.status = answer ? answer->status : 0;
    row.answer_bytes = answer ? answer->body.size() : 0;
    row.detail = detail_of(answer);
    if (options.keep_files && answer) std::ofstream(server.dir() + "/answer.json") << answer->body;
    row.outside = outside();
    if (!options.keep_alive_client) client.stop();  // the caller goes away, as a one-call client does

    const auto ended = std::chrono::steady_clock::now();
    std::vector<int> marks{5, 15, 30, options.settle_seconds};
    for (int mark : marks) {
        if (mark > options.settle_seconds) continue;
        std::this_thread::sleep_until(ended + std::chrono::seconds(mark));
        row.rss_later.emplace_back(mark, memory_of(server.pid()).rss_kb);
    }
    const Memory last = memory_of(server.pid());
    if (last.hwm_kb > row.hwm_kb) row.hwm_kb = last.hwm_kb;  // work the call left running
    return row;
}

// --- hostile answers ------------------------------------------------------------------

// `open` + "{},{},...{}" + `close`, about `bytes` long.
std::string tiny_items(std::size_t bytes, const std::string& open, const std::string& close) {
    std::string out = open;
    out.reserve(bytes + 16);
    while (out.size() + 3 + close.size() < bytes) out += "{},";
    out += "{}" + close;
    return out;
}

std::string count_of(const std::string& what, std::size_t count) { return what + " " + std::to_string(count); }

constexpr const char* kMasterKey = "hostile-memory-master";

Settings github_settings(vesk_test::FakeGithubServer& github) {
    github.add_user("vesk-server", 1);
    Settings settings = github.settings();
    settings["GITHUB_API_KEY"] = github.issue_token("vesk-server");
    settings["VESK_WHITELISTED_KEYS"] = kMasterKey;
    return settings;
}

httplib::Headers master() { return {{"X-Api-Key", kMasterKey}}; }

vesk_test::FakeGithubOptions github_options() {
    vesk_test::FakeGithubOptions options;
    options.keep_alive = true;  // as GitHub does; the server's client reuses connections
    return options;
}

Row github_comments_forever(const std::string& name, const Options& options) {
    vesk_test::FakeGithubServer github(github_options());
    const Settings settings = github_settings(github);
    Json page = Json::array();
    for (int i = 1; i <= 100; ++i) {
        Json comment = vesk_test::FakeGithubResources::comment_example(i, "2024-05-01T08:00:00Z", "2024-05-01T08:00:00Z");
        comment["body"] = std::string(1000, 'c');
        page.push_back(std::move(comment));
    }
    const std::string path = "/repos/octo/hello/issues/5/comments";
    const std::size_t page_bytes = page.dump().size();
    github.hostile().page_rest_forever(path, std::move(page));
    ServeProcess server(options, settings);
    const Json body{{"owner", "octo"}, {"repo", "hello"}, {"issue_number", 5}};
    const Call call{"POST", "/connectors/github/list_issues_comments", master(), body.dump(), nullptr};
    return measure(name, options, server, call, [&] {
        return count_of("pages", github.requests_to(path).size()) + " of " + std::to_string(page_bytes) + " B";
    });
}

Row github_search_forever(const std::string& name, const Options& options) {
    vesk_test::FakeGithubServer github(github_options());
    const Settings settings = github_settings(github);
    const std::string owner = "QELT-ADMIN";
    Json repositories = Json::array();
    Json issues = Json::array();
    for (int n = 0; n < 100; ++n) {
        const std::string repo = "repo-" + std::to_string(n);
        const std::string full_name = owner + "/" + repo;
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
    ServeProcess server(options, settings);
    const Call call{"POST", "/connectors/github/search_issues", master(), "{}", nullptr};
    return measure(name, options, server, call, [&] {
        std::size_t org = 0, issue_pages = 0, graphql = 0, other = 0;
        for (const auto& request : github.requests()) {
            if (request.path == "/orgs/" + owner + "/repos") {
                ++org;
            } else if (request.path.size() > 7 && request.path.substr(request.path.size() - 7) == "/issues") {
                ++issue_pages;
            } else if (request.path == "/graphql") {
                ++graphql;
            } else {
                ++other;
            }
        }
        return count_of("org pages", org) + ", " + count_of("issue pages", issue_pages) + ", " +
               count_of("graphql", graphql) + ", " + count_of("other", other) + " (issue ~" + std::to_string(issue_bytes) +
               " B)";
    });
}

// The Drive plug-in with ada@example.com linked through its consent road.
struct LinkedDrive {
    vesk_test::FakeGoogleServer google;
    std::unique_ptr<ServeProcess> server;

    explicit LinkedDrive(const Options& options) {
        google.add_account(Json{{"id", "1001"}, {"email", "ada@example.com"}, {"verified_email", true}});
        server = std::make_unique<ServeProcess>(options, google.settings());
        httplib::Client client("127.0.0.1", server->port());
        auto headers = server->user();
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
};

Row drive_tiny_listing(const std::string& name, const Options& options, const std::string& route, std::size_t bytes) {
    LinkedDrive drive(options);
    const std::string answer = tiny_items(bytes, "{\"files\":[", "]}");
    const auto arm = [&] { drive.google.drive().fail_next(200, answer); };
    const Call call{"POST", "/connectors/google_drive/" + route, drive.server->user(), "{}", arm};
    return measure(name, options, *drive.server, call, [&] {
        std::size_t calls = 0;
        for (const auto& request : drive.google.requests()) {
            calls += request.path.find("/drive/v3/") != std::string::npos;
        }
        return count_of("drive requests", calls) + ", the first " + std::to_string(bytes) + " B";
    });
}

Row github_releases(const std::string& name, const Options& options, std::string answer) {
    vesk_test::FakeGithubServer github(github_options());
    const Settings settings = github_settings(github);
    const std::string path = "/repos/octo/hello/releases";
    const std::size_t bytes = answer.size();
    const auto arm = [&] { github.script("GET", path, 200, answer, {{"Content-Type", "application/json; charset=utf-8"}}); };
    ServeProcess server(options, settings);
    const Json body{{"owner", "octo"}, {"repo", "hello"}};
    return measure(name, options, server, Call{"POST", "/connectors/github/list_releases", master(), body.dump(), arm}, [&] {
        return count_of("requests", github.requests_to(path).size()) + " of " + std::to_string(bytes) + " B";
    });
}

std::string real_releases(std::size_t bytes) {
    std::string out = "[";
    for (int n = 1; out.size() < bytes; ++n) {
        if (n > 1) out += ",";
        Json release = vesk_test::FakeGithubResources::release_example(n, "v1." + std::to_string(n));
        release["body"] = std::string(8000, 'r');
        // The whole user object GitHub gives (the fake's example leaves some out).
        Json& author = release["author"];
        const std::string user = "https://api.github.com/users/octocat";
        for (const char* member : {"followers_url", "following_url", "gists_url", "starred_url", "subscriptions_url",
                                   "organizations_url", "repos_url", "events_url", "received_events_url"}) {
            if (!author.contains(member)) author[member] = user + "/" + std::string(member).substr(0, std::strlen(member) - 4);
        }
        for (const auto& [member, value] : {std::pair<const char*, std::string>{"node_id", "MDQ6VXNlcjE="},
                                            {"avatar_url", "https://github.com/images/error/octocat_happy.gif"},
                                            {"gravatar_id", ""},
                                            {"url", user},
                                            {"html_url", "https://github.com/octocat"},
                                            {"type", "User"}}) {
            if (!author.contains(member)) author[member] = value;
        }
        if (!author.contains("site_admin")) author["site_admin"] = false;
        out += release.dump();
    }
    return out + "]";
}

Row code_run_large_files(const std::string& name, const Options& options) {
    vesk_test::FakeE2BServer e2b(true);
    const std::string sandbox_key = "e2b_hostile_memory_key";
    e2b.add_api_key(sandbox_key);
    Settings settings = e2b.settings();
    settings["VESK_WHITELISTED_KEYS"] = kMasterKey;
    settings["CODE_INTERPRETER_MASTER_KEY"] = sandbox_key;
    constexpr std::size_t kFiles = 1000;
    constexpr std::size_t kStored = 3;  // 2 x 64 MiB fill 256 MiB of base64 but for 8 bytes: the third ends it
    constexpr std::size_t kFileBytes = std::size_t{64} << 20;
    vesk_test::E2BScript script;
    for (std::size_t n = 0; n < kFiles; ++n) {
        const std::string path = "/out/f" + std::to_string(n);
        if (n < kStored) {
            script.files.emplace_back(path, std::string(kFileBytes, static_cast<char>('a' + n)));
        } else {
            script.events.emplace_back(path, "EVENT_TYPE_CREATE");
        }
    }
    e2b.script("many()", std::move(script));
    ServeProcess server(options, settings);
    const Json body{{"code", "many()"}, {"output_dirs", {"/out"}}};
    const Call call{"POST", "/connectors/code_interpreter/execute_code", master(), body.dump(), nullptr};
    return measure(name, options, server, call, [&] {
        std::size_t downloads = 0;
        for (const auto& seen : e2b.requests_to("/files")) downloads += seen.request.method == "GET";
        return count_of("files reported", kFiles) + " (" + std::to_string(kStored) + " of 64 MiB exist), " +
               count_of("downloads", downloads);
    });
}

// --- the cases and the report -----------------------------------------------------------

using Case = std::function<Row(const std::string& name, const Options& options)>;

const std::vector<std::pair<std::string, Case>>& cases() {
    static const std::vector<std::pair<std::string, Case>> all{
        {"github_comments_forever", github_comments_forever},
        {"github_search_forever", github_search_forever},
        {"drive_search_30mb",
         [](const std::string& n, const Options& o) { return drive_tiny_listing(n, o, "search_files", 30'000'000); }},
        {"drive_search_60mb",
         [](const std::string& n, const Options& o) { return drive_tiny_listing(n, o, "search_files", 60'000'000); }},
        {"drive_recent_30mb",
         [](const std::string& n, const Options& o) {
             return drive_tiny_listing(n, o, "list_recent_files_from_yesterday", 30'000'000);
         }},
        {"github_releases_30mb",
         [](const std::string& n, const Options& o) { return github_releases(n, o, tiny_items(30'000'000, "[", "]")); }},
        {"github_releases_30mb_real",
         [](const std::string& n, const Options& o) { return github_releases(n, o, real_releases(30'000'000)); }},
        {"code_run_large_files", code_run_large_files},
    };
    return all;
}

std::string mib(long kb) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(kb) / 1024.0);
    return text;
}

std::string escaped(std::string text) {
    for (auto& c : text) {
        if (c == '|' || c == '\n') c = ' ';
    }
    return text;
}

void print_line(const Row& row) {
    Json line{{"case", row.name},         {"status", row.status},         {"detail", row.detail},
              {"answer_bytes", row.answer_bytes}, {"seconds", row.seconds}, {"idle_rss_kb", row.idle_kb},
              {"start_hwm_kb", row.start_hwm_kb}, {"peak_hwm_kb", row.hwm_kb}, {"rss_after_kb", row.rss_after_kb},
              {"outside", row.outside}};
    for (const auto& [seconds, kb] : row.rss_later) line["rss_after_" + std::to_string(seconds) + "s_kb"] = kb;
    if (!row.rss_between.empty()) line["rss_after_earlier_calls_kb"] = row.rss_between;
    if (!row.error.empty()) line["error"] = row.error;
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    keep_only_basic_environment();
    Options options;
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--settle-seconds" && i + 1 < argc) {
            options.settle_seconds = std::stoi(argv[++i]);
        } else if (arg == "--vesk" && i + 1 < argc) {
            options.vesk_binary = argv[++i];
        } else if (arg == "--calls" && i + 1 < argc) {
            options.calls_per_case = std::max(1, std::stoi(argv[++i]));
        } else if (arg == "--keep-alive") {
            options.keep_alive_client = true;
        } else if (arg == "--keep") {
            options.keep_files = true;
        } else if (arg == "--help" || arg == "-h") {
            std::printf("usage: %s [--settle-seconds N] [--vesk PATH] [--keep] [--keep-alive] [--calls N] [CASE...]\ncases:", argv[0]);
            for (const auto& [name, run] : cases()) std::printf(" %s", name.c_str());
            std::printf("\n");
            return 0;
        } else {
            wanted.push_back(arg);
        }
    }
    if (options.vesk_binary.empty()) {
        // build/<tree>/bench/bench_hostile_memory -> build/<tree>/app/vesk
        options.vesk_binary =
            (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "vesk").string();
    }
    if (!std::filesystem::exists(options.vesk_binary)) {
        std::fprintf(stderr, "no vesk program at %s (give --vesk PATH)\n", options.vesk_binary.c_str());
        return 2;
    }
    for (const auto& name : wanted) {
        bool known = false;
        for (const auto& [each, run] : cases()) known = known || each == name;
        if (!known) {
            std::fprintf(stderr, "unknown case %s\n", name.c_str());
            return 2;
        }
    }

    std::vector<Row> rows;
    for (const auto& [name, run] : cases()) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
        std::fprintf(stderr, "case %s ...\n", name.c_str());
        Row row;
        try {
            row = run(name, options);
        } catch (const std::exception& error) {
            row.name = name;
            row.error = error.what();
        }
        print_line(row);
        rows.push_back(std::move(row));
    }

    std::printf("\n| case | status | detail (first 150 chars) | answer B | s | idle RSS MiB | peak VmHWM MiB | RSS after MiB | "
                "RSS +%ds MiB | outside |\n|---|---|---|---|---|---|---|---|---|---|\n",
                options.settle_seconds);
    for (const auto& row : rows) {
        const long later = row.rss_later.empty() ? -1 : row.rss_later.back().second;
        std::printf("| %s | %d | %s | %zu | %.1f | %s | %s | %s | %s | %s |\n", row.name.c_str(), row.status,
                    escaped(row.error.empty() ? row.detail : "ERROR " + row.error).c_str(), row.answer_bytes, row.seconds,
                    mib(row.idle_kb).c_str(), mib(row.hwm_kb).c_str(), mib(row.rss_after_kb).c_str(), mib(later).c_str(),
                    escaped(row.outside).c_str());
    }
    return 0;
}
