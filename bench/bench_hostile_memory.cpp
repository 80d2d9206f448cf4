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
//   github_search_forever_small  the same, each repository only {"id", "name", "full_name"}
//   drive_search_30mb         Drive search_files whose files listing is 30 MB of {}
//   drive_search_60mb         the same, 60 MB
//   drive_search_10mb         the same, 10 MB (accepted: 200)
//   drive_recent_30mb         Drive list_recent_files_from_yesterday, its first listing
//                             30 MB of {}
//   github_releases_30mb      GitHub list_releases answered 30 MB of {}
//   github_releases_30mb_real GitHub list_releases answered 30 MB of the fake's release objects
//                             with 8 kB bodies
//   code_run_large_files      a code run whose sandbox reports 1,000 created files of
//                             64 MiB (only the first three exist: the run limit stops the
//                             downloads at the third)
//   sql_result_60mib          SQL on a linked PostgreSQL (--postgres-url, else
//                             VESK_TEST_POSTGRES_URL) whose rows are about 60 MiB of JSON,
//                             under the result limit (accepted: 200)
//
// Usage: bench_hostile_memory [--settle-seconds N] [--vesk PATH] [--keep] [--keep-alive] [--calls N]
//          [--setting KEY=VALUE]... [--server-cpus LIST] [--postgres-url URL] [CASE...]
//        bench_hostile_memory --concurrent N [--mix CASE,CASE,...] [--rss-cap-mb M] [--call-timeout S]
//          [--settle-seconds N] [--setting KEY=VALUE]... [--server-cpus LIST] [--postgres-url URL]
//          [--storms K [--heavy-calls H] [--heavy-delay S] [--snapshots DIR]]
//        bench_hostile_memory --slow-readers N [--reader-rate B] | --idle-readers N | --trickled-bodies N [--road-seconds S]
//          | --drained-at-cap N [--setting KEY=VALUE]... [--server-cpus LIST] [--postgres-url URL]
//          (the connection roads: bench/hostile_slow_callers.hpp)
// (default: every case, 60 s, the `vesk` of this tree beside bench/). One line per case
// as it ends, then a table. --setting passes a setting to the server as given (over the
// case's own); --server-cpus pins the server (taskset -c LIST). --concurrent N is the
// mixed mode (bench/hostile_mixed_run.hpp): N hostile calls at once on one server, with
// ordinary calls alongside; with --storms K, K such storms on one server, each followed by H
// (20) heavy SQL calls at once S (10) seconds after (bench/hostile_storm_recovery.hpp), and
// --snapshots DIR keeps the server's mappings where each resident size is read. --keep leaves each case's folder (/tmp/vesk-hostile-memory-*: the
// data folder, the server's log, the answer). The caller's connection is closed once the
// answer is in, unless --keep-alive keeps it open while the server settles. --calls N makes
// the case's call N times in a row on one server (the figures after the last), to see
// whether what stays after one call grows with more.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/hostile_mixed_run.hpp"
#include "bench/hostile_storm_recovery.hpp"
#include "bench/hostile_outside.hpp"
#include "bench/hostile_serve_process.hpp"
#include "bench/hostile_slow_callers.hpp"
#include "fakes/e2b_server.hpp"
#include "fakes/github_server.hpp"
#include "fakes/google_server.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace {

using vesk_core::Json;
using vesk_bench::Memory;
using vesk_bench::memory_of;
using vesk_bench::ServeProcess;
using vesk_bench::Settings;
using Options = vesk_bench::HostileOptions;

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

using vesk_bench::tiny_items;

std::string count_of(const std::string& what, std::size_t count) { return what + " " + std::to_string(count); }

httplib::Headers master() { return {{"X-Api-Key", vesk_bench::kHostileMasterKey}}; }

Row github_comments_forever(const std::string& name, const Options& options) {
    vesk_test::FakeGithubServer github(vesk_bench::hostile_github_options());
    const Settings settings = vesk_bench::hostile_github_settings(github);
    const auto [path, page_bytes] = vesk_bench::arm_comments_forever(github);
    ServeProcess server(options, settings);
    const Json body{{"owner", "octo"}, {"repo", "hello"}, {"issue_number", 5}};
    const Call call{"POST", "/connectors/github/list_issues_comments", master(), body.dump(), nullptr};
    return measure(name, options, server, call, [&, path = path, page_bytes = page_bytes] {
        return count_of("pages", github.requests_to(path).size()) + " of " + std::to_string(page_bytes) + " B";
    });
}

Row github_search_forever(const std::string& name, const Options& options, bool small_records = false) {
    vesk_test::FakeGithubServer github(vesk_bench::hostile_github_options());
    const Settings settings = vesk_bench::hostile_github_settings(github);
    const std::size_t issue_bytes = vesk_bench::arm_search_forever(github, small_records);
    ServeProcess server(options, settings);
    const Call call{"POST", "/connectors/github/search_issues", master(), "{}", nullptr};
    return measure(name, options, server, call, [&] {
        const std::string org_path = std::string("/orgs/") + vesk_bench::kHostileSearchOwner + "/repos";
        std::size_t org = 0, issue_pages = 0, graphql = 0, other = 0;
        for (const auto& request : github.requests()) {
            if (request.path == org_path) {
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
        vesk_bench::link_drive(google, *server);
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

Row sql_result_60mib(const std::string& name, const Options& options) {
    ServeProcess server(options, {});
    vesk_bench::link_sql(server, options.postgres_url);
    const Json body{{"query", vesk_bench::kSqlLargeResult}};
    const Call call{"POST", "/connectors/sql/query", server.user(), body.dump(), nullptr};
    return measure(name, options, server, call, [] { return std::string(vesk_bench::kSqlLargeResult); });
}

Row github_releases(const std::string& name, const Options& options, std::string answer) {
    vesk_test::FakeGithubServer github(vesk_bench::hostile_github_options());
    const Settings settings = vesk_bench::hostile_github_settings(github);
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
    const Settings settings = vesk_bench::arm_large_files_run(e2b);
    ServeProcess server(options, settings);
    const Json body{{"code", "many()"}, {"output_dirs", {"/out"}}};
    const Call call{"POST", "/connectors/code_interpreter/execute_code", master(), body.dump(), nullptr};
    return measure(name, options, server, call, [&] {
        std::size_t downloads = 0;
        for (const auto& seen : e2b.requests_to("/files")) downloads += seen.request.method == "GET";
        return count_of("files reported", vesk_bench::kHostileRunFiles) + " (" +
               std::to_string(vesk_bench::kHostileRunStored) + " of 64 MiB exist), " + count_of("downloads", downloads);
    });
}

// --- the cases and the report -----------------------------------------------------------

using Case = std::function<Row(const std::string& name, const Options& options)>;

const std::vector<std::pair<std::string, Case>>& cases() {
    static const std::vector<std::pair<std::string, Case>> all{
        {"github_comments_forever", github_comments_forever},
        {"github_search_forever", [](const std::string& n, const Options& o) { return github_search_forever(n, o); }},
        {"github_search_forever_small",
         [](const std::string& n, const Options& o) { return github_search_forever(n, o, true); }},
        {"drive_search_30mb",
         [](const std::string& n, const Options& o) { return drive_tiny_listing(n, o, "search_files", 30'000'000); }},
        {"drive_search_60mb",
         [](const std::string& n, const Options& o) { return drive_tiny_listing(n, o, "search_files", 60'000'000); }},
        {"drive_search_10mb",
         [](const std::string& n, const Options& o) { return drive_tiny_listing(n, o, "search_files", 10'000'000); }},
        {"drive_recent_30mb",
         [](const std::string& n, const Options& o) {
             return drive_tiny_listing(n, o, "list_recent_files_from_yesterday", 30'000'000);
         }},
        {"github_releases_30mb",
         [](const std::string& n, const Options& o) { return github_releases(n, o, tiny_items(30'000'000, "[", "]")); }},
        {"github_releases_30mb_real",
         [](const std::string& n, const Options& o) { return github_releases(n, o, real_releases(30'000'000)); }},
        {"code_run_large_files", code_run_large_files},
        {"sql_result_60mib", sql_result_60mib},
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

std::vector<std::string> split_commas(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream list(text);
    for (std::string part; std::getline(list, part, ',');) {
        if (!part.empty()) out.push_back(part);
    }
    return out;
}

void print_usage(const char* program) {
    std::printf(
        "usage: %s [--settle-seconds N] [--vesk PATH] [--keep] [--keep-alive] [--calls N]\n"
        "          [--setting KEY=VALUE]... [--server-cpus LIST] [--postgres-url URL] [CASE...]\n"
        "       %s --concurrent N [--mix CASE,CASE,...] [--rss-cap-mb M] [--call-timeout S] [--settle-seconds N]\n"
        "          [--setting KEY=VALUE]... [--server-cpus LIST] [--postgres-url URL]\n"
        "          [--storms K [--heavy-calls H] [--heavy-delay S] [--snapshots DIR]]\n"
        "       %s --slow-readers N [--reader-rate B] | --idle-readers N | --trickled-bodies N [--road-seconds S]\n"
        "          | --drained-at-cap N [--setting ...]\n"
        "cases:",
        program, program, program);
    for (const auto& [name, run] : cases()) std::printf(" %s", name.c_str());
    std::printf("\nmixed cases (--mix, default all):");
    for (const auto& name : vesk_bench::mixed_case_names()) std::printf(" %s", name.c_str());
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const char* url = std::getenv("VESK_TEST_POSTGRES_URL")) options.postgres_url = url;
    vesk_bench::keep_only_basic_environment();
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--settle-seconds" && has_value) {
            options.settle_seconds = std::stoi(argv[++i]);
        } else if (arg == "--vesk" && has_value) {
            options.vesk_binary = argv[++i];
        } else if (arg == "--calls" && has_value) {
            options.calls_per_case = std::max(1, std::stoi(argv[++i]));
        } else if (arg == "--keep-alive") {
            options.keep_alive_client = true;
        } else if (arg == "--keep") {
            options.keep_files = true;
        } else if (arg == "--setting" && has_value) {
            const std::string setting = argv[++i];
            const auto equals = setting.find('=');
            if (equals == std::string::npos || equals == 0) {
                std::fprintf(stderr, "--setting wants KEY=VALUE, not %s\n", setting.c_str());
                return 2;
            }
            options.settings[setting.substr(0, equals)] = setting.substr(equals + 1);
        } else if (arg == "--server-cpus" && has_value) {
            options.server_cpus = argv[++i];
        } else if (arg == "--postgres-url" && has_value) {
            options.postgres_url = argv[++i];
        } else if (arg == "--concurrent" && has_value) {
            options.concurrent_calls = std::max(1, std::stoi(argv[++i]));
        } else if (arg == "--mix" && has_value) {
            options.mix = split_commas(argv[++i]);
        } else if (arg == "--rss-cap-mb" && has_value) {
            options.rss_cap_mb = std::stol(argv[++i]);
        } else if (arg == "--call-timeout" && has_value) {
            options.call_timeout_seconds = std::max(1, std::stoi(argv[++i]));
        } else if (arg == "--storms" && has_value) {
            options.storms = std::max(1, std::stoi(argv[++i]));
        } else if (arg == "--heavy-calls" && has_value) {
            options.heavy_calls = std::max(1, std::stoi(argv[++i]));
        } else if (arg == "--heavy-delay" && has_value) {
            options.heavy_delay_seconds = std::max(0, std::stoi(argv[++i]));
        } else if (arg == "--snapshots" && has_value) {
            options.snapshot_dir = argv[++i];
        } else if (arg == "--slow-readers" && has_value) {
            options.slow_readers = std::max(1, std::stoi(argv[++i]));
        } else if (arg == "--reader-rate" && has_value) {
            options.reader_rate = std::max(1L, std::stol(argv[++i]));
        } else if (arg == "--idle-readers" && has_value) {
            options.idle_readers = std::max(1, std::stoi(argv[++i]));
        } else if (arg == "--trickled-bodies" && has_value) {
            options.trickled_bodies = std::max(1, std::stoi(argv[++i]));
        } else if (arg == "--drained-at-cap" && has_value) {
            options.drained_at_cap = std::max(1, std::stoi(argv[++i]));
        } else if (arg == "--road-seconds" && has_value) {
            options.road_seconds = std::max(1, std::stoi(argv[++i]));
        } else if (arg == "--help" || arg == "-h") {
            print_usage(argv[0]);
            return 0;
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "unknown option %s (or its value is missing); --help lists them\n", arg.c_str());
            return 2;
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
    if (options.slow_readers > 0) return vesk_bench::run_slow_readers(options);
    if (options.idle_readers > 0) return vesk_bench::run_idle_readers(options);
    if (options.trickled_bodies > 0) return vesk_bench::run_trickled_bodies(options);
    if (options.drained_at_cap > 0) return vesk_bench::run_drained_at_cap(options);
    if (options.concurrent_calls > 0) {
        if (!wanted.empty()) {
            std::fprintf(stderr, "--concurrent takes its cases from --mix\n");
            return 2;
        }
        return options.storms > 0 ? vesk_bench::run_storm_recovery(options) : vesk_bench::run_mixed(options);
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
