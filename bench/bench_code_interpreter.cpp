// POST /connectors/code_interpreter/execute_code (code only, master key) against the fake
// E2B service answering every call after 5 ms, beside a bare libcurl client that makes
// the same four calls to the same fake in the same run (create the sandbox, install
// pandas, run the code, kill it). Rounds of 1 and of 16 requests released together;
// counters: p50_ms (wall time of a round, median) and requests_per_s. Targets: the
// route's p50 with 1 in flight at most 1.2x the bare sequence's; with 16 in flight at
// least 12x the requests per second of 1.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/caller_burst.hpp"
#include "bench/served_plugin.hpp"
#include "fakes/e2b_server.hpp"

namespace {

using vesk_core::Json;

constexpr const char* kMasterKey = "bench-master";
constexpr const char* kServerKey = "e2b_bench_key";

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One libcurl handle per caller, kept alive, the calls written out by hand.
class BareClient {
public:
    explicit BareClient(std::string base) : base_(std::move(base)), curl_(curl_easy_init()) {}
    ~BareClient() { curl_easy_cleanup(curl_); }
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    bool run_once() {
        std::string body;
        if (call("POST", "/v2/sandboxes", {"X-API-KEY: " + std::string(kServerKey), "Content-Type: application/json"},
                 R"({"templateID":"code-interpreter-v1","timeout":240})", body) != 201) {
            return false;
        }
        const Json created = Json::parse(body);
        const std::string id = created["sandboxID"];
        const std::vector<std::string> sandbox{"E2b-Sandbox-Id: " + id, "E2b-Sandbox-Port: 49983",
                                               "X-Access-Token: " + created["envdAccessToken"].get<std::string>()};
        std::vector<std::string> start = sandbox;
        start.push_back("Content-Type: application/connect+json");
        start.push_back("Connect-Protocol-Version: 1");
        const std::string message =
            R"({"process":{"cmd":"/bin/bash","args":["-l","-c","pip install 'pandas'"],"envs":{}},"stdin":false})";
        std::string framed(1, '\0');
        for (int shift = 24; shift >= 0; shift -= 8) framed.push_back(static_cast<char>((message.size() >> shift) & 0xFF));
        if (call("POST", "/process.Process/Start", start, framed + message, body) != 200) return false;
        std::vector<std::string> run = sandbox;
        run[1] = "E2b-Sandbox-Port: 49999";
        run.push_back("Content-Type: application/json");
        if (call("POST", "/execute", run, R"j({"code":"print(1)"})j", body) != 200) return false;
        return call("DELETE", "/sandboxes/" + id, {"X-API-KEY: " + std::string(kServerKey)}, "", body) == 204;
    }

private:
    long call(const char* method, const std::string& path, const std::vector<std::string>& headers,
              const std::string& payload, std::string& out) {
        out.clear();
        curl_slist* list = nullptr;
        list = curl_slist_append(list, "Expect:");
        for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
        const std::string url = base_ + path;
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method);
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
        if (std::string(method) == "POST") {
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, payload.data());
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
        } else {
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, nullptr);
            curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method);
        }
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &out);
        long status = 0;
        if (curl_easy_perform(curl_) == CURLE_OK) curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(list);
        return status;
    }

    std::string base_;
    CURL* curl_;
};

struct FakeE2BHolder {
    FakeE2BHolder() : e2b(true) {
        e2b.add_api_key(kServerKey);
        e2b.set_delay(std::chrono::milliseconds(5));
        ::setenv("VESK_WHITELISTED_KEYS", kMasterKey, 1);
    }
    static std::map<std::string, std::string> settings(const vesk_test::FakeE2BServer& e2b) {
        auto out = e2b.settings();
        out["CODE_INTERPRETER_MASTER_KEY"] = kServerKey;
        return out;
    }
    vesk_test::FakeE2BServer e2b;
};

class CodeInterpreterBench : FakeE2BHolder {
public:
    CodeInterpreterBench() : served_("code_interpreter", settings(e2b)) {
        for (int i = 0; i < 3; ++i) {
            round(16, false);
            round(16, true);
        }
    }

    // The wall time of `callers` requests released together, or nothing when one failed.
    std::optional<double> round(int callers, bool bare) {
        if (bare) {
            std::vector<std::unique_ptr<BareClient>> bares;
            for (int i = 0; i < callers; ++i) bares.push_back(std::make_unique<BareClient>(e2b.base_url()));
            return vesk_bench::timed_burst(callers, [&](int i) { return bares[i]->run_once(); });
        }
        const auto clients = served_.clients(callers);
        return vesk_bench::timed_burst(callers, [&](int i) {
            const auto answer = clients[i]->Post("/connectors/code_interpreter/execute_code", {{"X-Api-Key", kMasterKey}},
                                                 R"j({"code":"print(1)"})j", "application/json");
            return answer && answer->status == 200 && answer->body.find("\"success\"") != std::string::npos;
        });
    }

private:
    vesk_bench::ServedPlugin served_;
};

CodeInterpreterBench& bench() {
    static CodeInterpreterBench instance;
    return instance;
}

void run_rounds(benchmark::State& state, bool bare) {
    auto& server = bench();
    const int callers = static_cast<int>(state.range(0));
    std::vector<double> times;
    for (auto _ : state) {
        const auto seconds = server.round(callers, bare);
        if (!seconds) {
            state.SkipWithError("a request failed");
            return;
        }
        state.SetIterationTime(*seconds);
        times.push_back(*seconds);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["p50_ms"] = median * 1000.0;
    state.counters["requests_per_s"] = callers / median;
}

void BM_ExecuteCodeRoute(benchmark::State& state) { run_rounds(state, false); }
void BM_BareSandboxSequence(benchmark::State& state) { run_rounds(state, true); }

BENCHMARK(BM_BareSandboxSequence)->Arg(1)->Arg(16)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecuteCodeRoute)->Arg(1)->Arg(16)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
