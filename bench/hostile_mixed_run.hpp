#pragma once
// bench_hostile_memory --concurrent N: one fresh `vesk serve`, N hostile calls sent at once
// and spread round-robin over the mixed cases (every other call of a case over MCP,
// `/<plug-in>/mcp` tools/call), while ordinary calls keep going one after another (a
// one-row SQL query and a 30-issue list_issues of a repository the GitHub fake serves as
// usual). It reports the server's idle resident size, its peak (VmHWM), its resident size
// right after the last hostile call and --settle-seconds later, whether it stayed alive,
// each case's answers (200, 502, 503, other) and slowest time, and the ordinary calls'
// answers with their p50 and slowest latency.
//
// A code run or a search answering 200 without its data or a named reason (a code run
// without artifacts and without a "Not downloaded" line, or with its error record as the
// text of `data`; a search with no records and no error, or whose only word is the process
// budget's refusal) is labelled "200 without data", an "other".
//
// The server is sampled every 100 ms: past --rss-cap-mb (6000 by default) it is killed, so
// a machine shared with others survives, and the run is reported as "passed M MB at T s".
// Each call gives up after --call-timeout seconds (180).
//
//   github_comments_forever  list_issues_comments walking endless full pages
//   github_search_forever    search_issues over the endless organisation, every
//                            repository's issues endless too
//   drive_search_60mb        search_files answered 60 MB of {} (refused: 502)
//   drive_search_10mb        search_files answered 10 MB of {} (accepted: 200)
//   code_run_large_files     a code run reporting 1,000 files of 64 MiB
//   sql_result_60mib         about 60 MiB of rows from a linked PostgreSQL
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/hostile_outside.hpp"
#include "bench/hostile_serve_process.hpp"
#include "fakes/e2b_server.hpp"
#include "fakes/github_server.hpp"
#include "fakes/google_server.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_bench {

inline const std::vector<std::string>& mixed_case_names() {
    static const std::vector<std::string> names{"github_comments_forever", "github_search_forever", "drive_search_60mb",
                                                "drive_search_10mb",       "code_run_large_files",  "sql_result_60mib"};
    return names;
}

// One call, sayable both ways: POST /connectors/<plugin>/<route> with the body, or the
// tool <tool> of /<plugin>/mcp with the body as its `request`.
struct MixedCallSpec {
    std::string plugin;
    std::string route;
    std::string tool;
    vesk_core::Json body;
    bool as_user = false;  // the linked end user; else the master key
};

inline constexpr const char* kNormalOwner = "octo";
inline constexpr const char* kNormalRepository = "normal";

inline MixedCallSpec mixed_call_spec(const std::string& name) {
    using vesk_core::Json;
    if (name == "github_comments_forever") {
        return {"github", "list_issues_comments", "github_list_issues_comments",
                Json{{"owner", "octo"}, {"repo", "hello"}, {"issue_number", 5}}, false};
    }
    if (name == "github_search_forever") return {"github", "search_issues", "github_search_all_issues", Json::object(), false};
    if (name == "drive_search_60mb" || name == "drive_search_10mb") {
        // The fake answers by this part of the query (FakeDriveStore::answer_listings_matching).
        const std::string part = name == "drive_search_60mb" ? "hostile-60mb" : "hostile-10mb";
        return {"google_drive", "search_files", "google_drive_search_files",
                Json{{"query", "name contains '" + part + "'"}}, true};
    }
    if (name == "code_run_large_files") {
        return {"code_interpreter", "execute_code", "code_interpreter_execute_code",
                Json{{"code", "many()"}, {"output_dirs", {"/out"}}}, false};
    }
    if (name == "sql_result_60mib") return {"sql", "query", "sql_query", Json{{"query", kSqlLargeResult}}, true};
    if (name == "list_issues") {
        return {"github", "list_issues", "github_list_issues",
                Json{{"owner", kNormalOwner}, {"repo", kNormalRepository}, {"per_page", 30}}, false};
    }
    if (name == "sql_one_row") return {"sql", "query", "sql_query", Json{{"query", "SELECT 1 AS one"}}, true};
    if (name == "sql_result_40mib") return {"sql", "query", "sql_query", Json{{"query", kSqlHeavyResult}}, true};
    throw std::runtime_error("unknown mixed case " + name);
}

struct CallOutcome {
    std::string label;   // "200", "502", "503", another status, "tool_error", "rpc_error" or "no answer"
    std::string detail;  // the first 150 characters of what the answer says
    double seconds = 0;
};

// What an answer says, in a few words: the detail of an error, the text of a tool's error.
inline std::string mixed_detail(const std::string& body) {
    try {
        const vesk_core::Json answer = vesk_core::Json::parse(body);
        if (answer.is_object() && answer.contains("detail")) {
            return (answer["detail"].is_string() ? answer["detail"].get<std::string>() : answer["detail"].dump()).substr(0, 150);
        }
        if (answer.is_object() && answer.contains("error")) return answer["error"].dump().substr(0, 150);
        if (answer.is_object() && answer.contains("result") && answer["result"].contains("content") &&
            !answer["result"]["content"].empty()) {
            return answer["result"]["content"][0].value("text", std::string()).substr(0, 150);
        }
    } catch (const std::exception&) {
    }
    return body.substr(0, 150);
}

// Whether a 200 of a code run or a search lacks its data and a named reason (above).
inline bool answered_without_data(const MixedCallSpec& spec, const std::string& body, bool over_mcp) {
    if (spec.route != "execute_code" && spec.route != "search_issues") return false;
    try {
        const vesk_core::Json answer = vesk_core::Json::parse(body);
        const vesk_core::Json* payload = &answer;
        if (over_mcp) {
            if (!answer.contains("result") || !answer["result"].contains("structuredContent")) return false;
            payload = &answer["result"]["structuredContent"];
        }
        if (!payload->is_object() || !payload->contains("data")) return true;
        const vesk_core::Json& data = (*payload)["data"];
        if (spec.route == "execute_code") {
            if (!data.is_object()) return true;
            const bool files = data.contains("artifacts") && !data["artifacts"].empty();
            const bool named = data.contains("result") && data["result"].is_string() &&
                               data["result"].get<std::string>().find("Not downloaded") != std::string::npos;
            return !files && !named;
        }
        if (data.is_array() && !data.empty()) return false;
        const vesk_core::Json errors = payload->contains("meta") && (*payload)["meta"].is_object()
                                           ? (*payload)["meta"].value("errors", vesk_core::Json::array())
                                           : vesk_core::Json::array();
        if (errors.empty()) return true;
        return errors.dump().find("VESK_MAX_SERVER_BYTES") != std::string::npos;
    } catch (const std::exception&) {
        return true;
    }
}

class MixedCaller {
public:
    MixedCaller(const ServeProcess& server, int timeout_seconds)
        : server_(server), client_("127.0.0.1", server.port()) {
        client_.set_connection_timeout(10, 0);
        client_.set_read_timeout(timeout_seconds, 0);
        client_.set_write_timeout(60, 0);
    }

    CallOutcome call(const MixedCallSpec& spec, bool over_mcp, int id) {
        const auto began = std::chrono::steady_clock::now();
        CallOutcome out;
        const auto send = [&]() -> httplib::Result {
            if (over_mcp) {
                const httplib::Headers headers{
                    {"X-Api-Key", spec.as_user ? server_.user_mcp_key() : std::string(kHostileMasterKey)},
                    {"Accept", "application/json, text/event-stream"}};
                const vesk_core::Json message{{"jsonrpc", "2.0"},
                                              {"id", id},
                                              {"method", "tools/call"},
                                              {"params", {{"name", spec.tool}, {"arguments", {{"request", spec.body}}}}}};
                return client_.Post("/" + spec.plugin + "/mcp", headers, message.dump(), "application/json");
            }
            const httplib::Headers headers =
                spec.as_user ? server_.user() : httplib::Headers{{"X-Api-Key", kHostileMasterKey}};
            return client_.Post("/connectors/" + spec.plugin + "/" + spec.route, headers, spec.body.dump(),
                                "application/json");
        };
        const httplib::Result answer = send();
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (!answer) {
            out.label = "no answer";
            out.detail = httplib::to_string(answer.error());
            return out;
        }
        out.label = std::to_string(answer->status);
        if (over_mcp && answer->status == 200) {
            // A tool's failure is a 200 with isError true, its text the HTTP answer's detail.
            if (answer->body.find("\"isError\":true") != std::string::npos) {
                out.label = "tool_error";
            } else if (answer->body.find("\"isError\":false") == std::string::npos) {
                out.label = "rpc_error";
            }
        }
        if (out.label == "200" && answered_without_data(spec, answer->body, over_mcp)) {
            out.label = "200 without data";
            out.detail = answer->body.substr(0, 150);
        }
        if (out.label != "200" && out.detail.empty()) out.detail = mixed_detail(answer->body);
        return out;
    }

private:
    const ServeProcess& server_;
    httplib::Client client_;
};

// The outside services of a mixed run, each case's hostile answer armed, and a repository
// the GitHub fake serves as usual for the ordinary list_issues calls.
struct MixedOutside {
    vesk_test::FakeGithubServer github{hostile_github_options()};
    vesk_test::FakeGoogleServer google;
    vesk_test::FakeE2BServer e2b{true};
    Settings settings;

    MixedOutside() {
        settings = hostile_github_settings(github);
        arm_comments_forever(github);
        arm_search_forever(github);
        github.add_repository(kNormalOwner, kNormalRepository);
        github.graphql().add_issues(kNormalOwner, kNormalRepository, 45);  // 30 open: every third is closed
        google.add_account(vesk_core::Json{{"id", "1001"}, {"email", "ada@example.com"}, {"verified_email", true}});
        google.drive().answer_listings_matching(
            "hostile-60mb", std::make_shared<const std::string>(tiny_items(60'000'000, "{\"files\":[", "]}")));
        google.drive().answer_listings_matching(
            "hostile-10mb", std::make_shared<const std::string>(tiny_items(10'000'000, "{\"files\":[", "]}")));
        for (const auto& [name, value] : google.settings()) settings[name] = value;
        for (const auto& [name, value] : arm_large_files_run(e2b)) settings[name] = value;
    }
};

struct CaseTally {
    int http_calls = 0;
    int mcp_calls = 0;
    std::map<std::string, int> labels;
    std::map<std::string, std::string> details;  // label -> the first detail seen
    double slowest = 0;
    std::vector<double> seconds;

    void add(const CallOutcome& outcome, bool over_mcp) {
        std::lock_guard lock(mutex);
        (over_mcp ? mcp_calls : http_calls) += 1;
        labels[outcome.label] += 1;
        if (!outcome.detail.empty()) details.emplace(outcome.label, outcome.detail);
        slowest = std::max(slowest, outcome.seconds);
        seconds.push_back(outcome.seconds);
    }
    int count(const std::string& label) const {
        const auto found = labels.find(label);
        return found == labels.end() ? 0 : found->second;
    }
    int others() const {
        int total = 0;
        for (const auto& [label, n] : labels) total += label == "200" || label == "502" || label == "503" ? 0 : n;
        return total;
    }
    double p50() const { return quantile(0.5); }
    double quantile(double q) const {
        if (seconds.empty()) return 0;
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
    }
    vesk_core::Json json() const {
        return vesk_core::Json{{"http_calls", http_calls}, {"mcp_calls", mcp_calls}, {"answers", labels},
                               {"details", details},       {"slowest_s", slowest},   {"p50_s", p50()}};
    }
    std::mutex mutex;
};

// Samples the server's resident size every 100 ms and kills it past the cap.
class RssWatch {
public:
    RssWatch(pid_t pid, long cap_mb) : pid_(pid), cap_kb_(cap_mb * 1024), began_(std::chrono::steady_clock::now()) {
        thread_ = std::thread([this] {
            while (!stop_) {
                const Memory memory = memory_of(pid_);
                if (memory.rss_kb > 0) {
                    max_rss_kb_ = std::max(max_rss_kb_.load(), memory.rss_kb);
                    if (memory.rss_kb > cap_kb_ && !capped_) {
                        ::kill(pid_, SIGKILL);
                        capped_at_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
                        capped_rss_kb_ = memory.rss_kb;
                        capped_ = true;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~RssWatch() {
        stop_ = true;
        thread_.join();
    }
    RssWatch(const RssWatch&) = delete;
    RssWatch& operator=(const RssWatch&) = delete;

    bool capped() const { return capped_; }
    double capped_at() const { return capped_at_; }
    long capped_rss_kb() const { return capped_rss_kb_; }
    long max_sampled_rss_kb() const { return max_rss_kb_; }

private:
    pid_t pid_;
    long cap_kb_;
    std::chrono::steady_clock::time_point began_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> capped_{false};
    std::atomic<double> capped_at_{0};
    std::atomic<long> capped_rss_kb_{0};
    std::atomic<long> max_rss_kb_{0};
    std::thread thread_;
};

inline std::string mixed_mib(long kb) {
    if (kb < 0) return "-";  // the process is gone
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(kb) / 1024.0);
    return text;
}

// Sends `calls` calls at once, spread round-robin over `mix` (every other call of a case over
// MCP), and tallies their answers by case; returns once all have answered.
inline void fire_mixed_calls(const ServeProcess& server, const std::vector<std::string>& mix, int calls,
                             int timeout_seconds, std::map<std::string, CaseTally>& tallies) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < calls; ++i) {
        const std::size_t m = mix.size();
        const std::string& name = mix[static_cast<std::size_t>(i) % m];
        // Every other call of a case over MCP, whatever the number of cases.
        const bool over_mcp = (static_cast<std::size_t>(i) + static_cast<std::size_t>(i) / m) % 2 == 1;
        threads.emplace_back([&, name, over_mcp, i] {
            MixedCaller caller(server, timeout_seconds);
            const MixedCallSpec spec = mixed_call_spec(name);
            ++ready;
            while (!go) std::this_thread::yield();
            tallies.at(name).add(caller.call(spec, over_mcp, i + 1), over_mcp);
        });
    }
    while (ready < calls) std::this_thread::yield();
    go = true;
    for (auto& thread : threads) thread.join();
}

// Whether a PostgreSQL to link was given, for a road (`what`) whose calls query SQL results;
// says what is missing when not.
inline bool has_postgres(const HostileOptions& options, const char* what) {
    if (!options.postgres_url.empty()) return true;
    std::fprintf(stderr, "%s needs PostgreSQL: --postgres-url or VESK_TEST_POSTGRES_URL\n", what);
    return false;
}

inline int run_mixed(const HostileOptions& options) {
    std::vector<std::string> mix = options.mix.empty() ? mixed_case_names() : options.mix;
    for (const auto& name : mix) {
        if (std::find(mixed_case_names().begin(), mixed_case_names().end(), name) == mixed_case_names().end()) {
            std::fprintf(stderr, "unknown mixed case %s\n", name.c_str());
            return 2;
        }
    }
    const bool wants_sql = std::find(mix.begin(), mix.end(), "sql_result_60mib") != mix.end();
    if (wants_sql && !has_postgres(options, "sql_result_60mib")) return 2;

    std::fprintf(stderr, "arming the fakes ...\n");
    MixedOutside outside;
    ServeProcess server(options, outside.settings);
    link_drive(outside.google, server);
    const bool ordinary_sql = !options.postgres_url.empty();
    if (ordinary_sql) link_sql(server, options.postgres_url);
    std::vector<std::string> ordinary{"list_issues"};
    if (ordinary_sql) ordinary.push_back("sql_one_row");
    {
        MixedCaller warm(server, options.call_timeout_seconds);
        for (const auto& name : ordinary) {
            const CallOutcome outcome = warm.call(mixed_call_spec(name), false, 0);
            if (outcome.label != "200") {
                std::fprintf(stderr, "the ordinary call %s answered %s: %s\n", name.c_str(), outcome.label.c_str(),
                             outcome.detail.c_str());
                return 1;
            }
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the start's work settles
    const Memory idle = memory_of(server.pid());

    std::map<std::string, CaseTally> tallies;
    for (const auto& name : mix) tallies[name];
    std::map<std::string, CaseTally> ordinary_tallies;
    for (const auto& name : ordinary) ordinary_tallies[name];

    std::fprintf(stderr, "%d hostile calls over %zu cases ...\n", options.concurrent_calls, mix.size());
    const auto began = std::chrono::steady_clock::now();
    double last_answer_s = 0;
    bool capped = false;
    double capped_at = 0;
    long capped_rss_kb = 0;
    long max_sampled_kb = 0;
    {
        RssWatch watch(server.pid(), options.rss_cap_mb);
        std::atomic<bool> hostile_done{false};
        std::vector<std::thread> ordinary_threads;
        for (const auto& name : ordinary) {
            ordinary_threads.emplace_back([&, name] {
                MixedCaller caller(server, options.call_timeout_seconds);
                const MixedCallSpec spec = mixed_call_spec(name);
                for (int n = 0; !hostile_done; ++n) {
                    ordinary_tallies.at(name).add(caller.call(spec, false, n), false);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
        }
        fire_mixed_calls(server, mix, options.concurrent_calls, options.call_timeout_seconds, tallies);
        last_answer_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        hostile_done = true;
        for (auto& thread : ordinary_threads) thread.join();
        capped = watch.capped();
        capped_at = watch.capped_at();
        capped_rss_kb = watch.capped_rss_kb();
        max_sampled_kb = watch.max_sampled_rss_kb();
    }
    const Memory after = memory_of(server.pid());
    std::fprintf(stderr, "settling %d s ...\n", options.settle_seconds);
    std::this_thread::sleep_for(std::chrono::seconds(options.settle_seconds));
    const Memory later = memory_of(server.pid());
    const bool alive = !capped && server.running();
    // A killed server has no /proc entry left: its peak is then the largest sample.
    const long peak_kb = std::max({after.hwm_kb, later.hwm_kb, max_sampled_kb});

    // One JSON line, then the tables.
    vesk_core::Json line{{"concurrent", options.concurrent_calls},
                         {"mix", mix},
                         {"settings", options.settings},
                         {"server_cpus", options.server_cpus},
                         {"idle_rss_kb", idle.rss_kb},
                         {"start_hwm_kb", idle.hwm_kb},
                         {"peak_hwm_kb", peak_kb},
                         {"max_sampled_rss_kb", max_sampled_kb},
                         {"rss_after_kb", after.rss_kb},
                         {"rss_after_settle_kb", later.rss_kb},
                         {"settle_seconds", options.settle_seconds},
                         {"alive", alive},
                         {"last_answer_s", last_answer_s},
                         {"rss_cap_mb", options.rss_cap_mb}};
    if (capped) line["capped"] = {{"rss_kb", capped_rss_kb}, {"at_s", capped_at}};
    for (const auto& [name, tally] : tallies) line["hostile"][name] = tally.json();
    for (const auto& [name, tally] : ordinary_tallies) line["ordinary"][name] = tally.json();
    std::printf("%s\n\n", line.dump().c_str());

    std::string settings_text;
    for (const auto& [name, value] : options.settings) settings_text += (settings_text.empty() ? "" : " ") + name + "=" + value;
    std::printf("%d hostile calls at once; settings: %s; server CPUs: %s\n\n", options.concurrent_calls,
                settings_text.empty() ? "defaults" : settings_text.c_str(),
                options.server_cpus.empty() ? "any" : options.server_cpus.c_str());
    std::printf("| idle RSS MiB | peak VmHWM MiB | RSS after MiB | RSS +%ds MiB | alive | last answer s |\n"
                "|---|---|---|---|---|---|\n",
                options.settle_seconds);
    std::string alive_text = alive ? "yes" : "no";
    if (capped) {
        char text[96];
        std::snprintf(text, sizeof text, "no: passed %ld MB at %.1f s (killed)", options.rss_cap_mb, capped_at);
        alive_text = text;
    }
    std::printf("| %s | %s | %s | %s | %s | %.1f |\n\n", mixed_mib(idle.rss_kb).c_str(), mixed_mib(peak_kb).c_str(),
                mixed_mib(after.rss_kb).c_str(), mixed_mib(later.rss_kb).c_str(), alive_text.c_str(), last_answer_s);
    std::printf("| hostile case | calls HTTP/MCP | 200 | 502 | 503 | other | slowest s | what the others and errors said |\n"
                "|---|---|---|---|---|---|---|---|\n");
    const auto said = [](const CaseTally& tally) {
        std::string text;
        for (const auto& [label, detail] : tally.details) {
            std::string clean = detail;
            for (auto& c : clean) {
                if (c == '|' || c == '\n') c = ' ';
            }
            text += (text.empty() ? "" : "; ") + label + " x" + std::to_string(tally.count(label)) + ": " + clean;
        }
        return text;
    };
    for (const auto& [name, tally] : tallies) {
        if (tally.http_calls + tally.mcp_calls == 0) continue;  // fewer calls than cases
        std::printf("| %s | %d/%d | %d | %d | %d | %d | %.1f | %s |\n", name.c_str(), tally.http_calls, tally.mcp_calls,
                    tally.count("200"), tally.count("502"), tally.count("503"), tally.others(), tally.slowest,
                    said(tally).c_str());
    }
    std::printf("\n| ordinary call | calls | 200 | other | p50 ms | max ms | what the others said |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const auto& [name, tally] : ordinary_tallies) {
        const int calls = tally.http_calls + tally.mcp_calls;
        std::printf("| %s | %d | %d | %d | %.1f | %.1f | %s |\n", name.c_str(), calls, tally.count("200"),
                    calls - tally.count("200"), tally.p50() * 1000, tally.slowest * 1000, said(tally).c_str());
    }
    if (!ordinary_sql) std::printf("\n(no PostgreSQL given: no one-row SQL calls)\n");
    return 0;
}

}  // namespace vesk_bench
