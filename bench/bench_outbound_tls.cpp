// The client CPU of an outbound TLS connection: a call over a new connection (handshake,
// certificate check against the trusted store) and over a kept one, to a TLS server on
// loopback whose certificate is added to the system's CA bundle, so that the store holds
// the system's roots as in production. `new_thread` makes each call on a thread of its
// own, as a burst's new workers do. The figure is the calling thread's CPU per call
// (CLOCK_THREAD_CPUTIME_ID), the server's is left out.
//
//   build/bench/bench/bench_outbound_tls
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "fakes/github_server.hpp"
#include "vesk_core/http_client/http_client.hpp"

namespace {

namespace hc = vesk_core::http_client;

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TlsPeer {
    static TlsPeer& get() {
        static TlsPeer peer;
        return peer;
    }
    vesk_test::FakeGithubServer server{vesk_test::FakeGithubOptions{.tls = true, .keep_alive = true, .record = false}};
    std::string bundle;  // the system's roots and the server's certificate

private:
    TlsPeer() {
        const std::string system = read_all("/etc/ssl/certs/ca-certificates.crt");
        if (system.empty()) throw std::runtime_error("no system CA bundle at /etc/ssl/certs/ca-certificates.crt");
        bundle = (std::filesystem::temp_directory_path() / ("bench-outbound-tls-" + std::to_string(::getpid()) + ".pem"));
        std::ofstream(bundle) << system << "\n" << read_all(server.ca_file());
    }
};

// One call: 401 (no token) once the TLS exchange is accepted.
double call_cpu(bool fresh) {
    const TlsPeer& peer = TlsPeer::get();
    const double began = thread_cpu_seconds();
    const auto answer = hc::send({.url = peer.server.base_url() + "/user", .ca_file = peer.bundle, .fresh_connection = fresh});
    if (answer.status != 401) throw std::runtime_error("unexpected status " + std::to_string(answer.status));
    return thread_cpu_seconds() - began;
}

void report(benchmark::State& state, double cpu_seconds) {
    state.counters["client_cpu_ms"] =
        benchmark::Counter(cpu_seconds * 1000, benchmark::Counter::kAvgIterations);
}

void BM_OutboundTlsCall(benchmark::State& state) {
    const bool fresh = state.range(0) == 1;
    call_cpu(false);  // the store and a kept connection in place
    double cpu = 0;
    for (auto _ : state) cpu += call_cpu(fresh);
    state.SetLabel(fresh ? "new connection" : "kept connection");
    report(state, cpu);
}
BENCHMARK(BM_OutboundTlsCall)->ArgName("fresh")->Arg(1)->Arg(0)->UseRealTime();

void BM_OutboundTlsCallOnANewThread(benchmark::State& state) {
    call_cpu(false);
    double cpu = 0;
    for (auto _ : state) {
        std::thread([&cpu] { cpu += call_cpu(true); }).join();
    }
    state.SetLabel("new thread, new connection");
    report(state, cpu);
}
BENCHMARK(BM_OutboundTlsCallOnANewThread)->UseRealTime();

// For comparison, libcurl left to its own store: a new handle given the bundle
// (CURLOPT_CAINFO) parses all of it for its first TLS connection.
void BM_LibcurlOwnStoreNewHandle(benchmark::State& state) {
    const TlsPeer& peer = TlsPeer::get();
    const std::string url = peer.server.base_url() + "/user";
    double cpu = 0;
    for (auto _ : state) {
        const double began = thread_cpu_seconds();
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CAINFO, peer.bundle.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
        long status = 0;
        if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        cpu += thread_cpu_seconds() - began;
        if (status != 401) throw std::runtime_error("unexpected status " + std::to_string(status));
    }
    state.SetLabel("libcurl's own store, new handle");
    report(state, cpu);
}
BENCHMARK(BM_LibcurlOwnStoreNewHandle)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
