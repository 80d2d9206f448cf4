// The per-request work of the Google plug-ins that does not wait on Google: the
// service-account assertion (one RS256 signature per directory request), the stored
// credential read for every user request, and the JSON form carried to workers.
//
// And the renewed token reused, against the fake Google (Drive POST /search_files as a
// linked user, the store's secret key set so the renewed token can be kept sealed; the
// cache on Redis when VESK_TEST_REDIS_URL is set, as several processes share it, else in
// memory):
//   BM_DriveCallReusedTokenBesideFreshToken  each iteration one call of an account whose
//       stored token is fresh, then one of an account whose stored token has expired and
//       whose renewed token is kept: manual time is the latter; counters fresh_p50_us,
//       reused_p50_us and reused_over_fresh (target at most 1.2)
//   BM_TenCallsAfterExpiry  each iteration links an account anew with its stored token
//       expired, then makes 10 calls in a row: counters grants_per_10_calls (must be 1) and
//       drive_calls_per_10_calls (must be 10)
#include <benchmark/benchmark.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/served_plugin.hpp"
#include "fakes/google_server.hpp"
#include "vesk_core/cache/cache_service.hpp"

#include "vesk_core/config/config_service.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google/oauth/credentials.hpp"
#include "vesk_server_plugins/google/router.hpp"
#include "vesk_server_plugins/handler/model/date_time.hpp"

namespace {

using vesk_core::Json;
namespace oauth = vesk_server_plugins::google::oauth;

std::string new_private_key_pem() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!key || !bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        throw std::runtime_error("RSA key generation failed");
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::shared_ptr<vesk_core::ConfigService> client_config() {
    auto config = std::make_shared<vesk_core::ConfigService>();
    config->set_override("GOOGLE_TOKEN_URI", "https://oauth2.googleapis.com/token");
    config->set_override("GOOGLE_CLIENT_ID", "bench-client.apps.googleusercontent.com");
    config->set_override("GOOGLE_CLIENT_SECRET", "bench-secret");
    return config;
}

void BM_ServiceAccountAssertion(benchmark::State& state) {
    const Json key_file{{"type", "service_account"},
                        {"private_key_id", "bench-key"},
                        {"private_key", new_private_key_pem()},
                        {"client_email", "robot@bench.iam.gserviceaccount.com"},
                        {"token_uri", "https://oauth2.googleapis.com/token"}};
    const oauth::ServiceAccountCredentials account(
        key_file, {"https://www.googleapis.com/auth/admin.directory.group.readonly"}, oauth::GoogleAddresses());
    const auto delegated = account.with_subject("admin@example.com");
    std::int64_t issued_at = 1700000000;
    for (auto _ : state) benchmark::DoNotOptimize(delegated->make_assertion(issued_at++));
}
BENCHMARK(BM_ServiceAccountAssertion);

void BM_StoredTokenJsonToCredentials(benchmark::State& state) {
    const auto config = client_config();
    const std::string stored =
        R"({"access_token": "ya29.a0AfB_byC-bench-access-token", "refresh_token": "1//0g-bench-refresh-token", )"
        R"("expiry": "2025-01-01T10:00:00.123456"})";
    for (auto _ : state) {
        const auto credentials = vesk_server_plugins::google::credentials_from_token_json(stored, config);
        benchmark::DoNotOptimize(credentials->get_credentials());
    }
}
BENCHMARK(BM_StoredTokenJsonToCredentials);

void BM_CredentialJsonRoundTrip(benchmark::State& state) {
    const auto config = client_config();
    const vesk_server_plugins::google::auth::GoogleCredentials credentials(
        "ya29.a0AfB_byC-bench-access-token", "1//0g-bench-refresh-token", "2025-01-01T10:00:00.123456", config);
    for (auto _ : state) {
        const auto text = credentials.to_json();
        benchmark::DoNotOptimize(vesk_server_plugins::google::auth::GoogleCredentials::from_json(text, config));
    }
}
BENCHMARK(BM_CredentialJsonRoundTrip);

void BM_ParseIso8601(benchmark::State& state) {
    const char* texts[] = {"2025-01-01T10:00:00.123456", "2025-01-01T17:00:00+07:00", "2021-W52-6", "20250101T100000Z"};
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(vesk_server_plugins::handler::model::DateTime::parse_iso8601(texts[i++ % 4]));
}
BENCHMARK(BM_ParseIso8601);

// The Drive plug-in served against the fake Google, with accounts linked as the consent
// leaves them.
class DriveRenewalServer {
public:
    DriveRenewalServer() : served_("google_drive", settings(google_), vesk_bench::Transports::http, cache()) {
        google_.add_account(Json{{"id", "1001"}, {"email", "ada@example.com"}, {"verified_email", true}});
        google_.set_token_delay(std::chrono::milliseconds(20));
    }

    // A new user of the server with "ada@example.com" linked, its stored token valid
    // until `expiry`.
    vesk_bench::BenchUser link(const std::string& expiry) {
        auto user = served_.new_user("bench@example.com");
        const auto tokens = google_.issue_tokens("ada@example.com");
        vesk_bench::link_account(
            served_.store(), user, "google_drive", "ada@example.com",
            Json{{"access_token", tokens.access_token}, {"refresh_token", tokens.refresh_token}, {"expiry", expiry}}.dump(),
            {"https://www.googleapis.com/auth/drive"});
        return user;
    }

    std::unique_ptr<httplib::Client> client() const { return std::move(served_.clients(1).front()); }

    static bool search(httplib::Client& client, const vesk_bench::BenchUser& user) {
        const auto answer = client.Post("/connectors/google_drive/search_files", user.headers, "{}", "application/json");
        return answer && answer->status == 200;
    }

    vesk_test::FakeGoogleServer& google() noexcept { return google_; }
    std::size_t drive_calls() const {
        std::size_t count = 0;
        for (const auto& request : google_.requests()) count += request.path.find("/drive/v3/") != std::string::npos;
        return count;
    }

private:
    static std::map<std::string, std::string> settings(const vesk_test::FakeGoogleServer& google) {
        auto out = google.settings();
        out["VESK_SECRET_KEY"] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
        return out;
    }
    static std::shared_ptr<vesk_core::cache::CacheService> cache() {
        const char* url = std::getenv("VESK_TEST_REDIS_URL");  // what scripts/bench starts
        if (url == nullptr || *url == '\0') {
            std::fprintf(stderr, "Drive renewal benchmarks: the cache in memory (VESK_TEST_REDIS_URL is not set)\n");
            return nullptr;
        }
        auto redis = vesk_core::cache::CacheService::redis(url);
        redis->ping();
        std::fprintf(stderr, "Drive renewal benchmarks: the cache on Redis\n");
        return redis;
    }

    vesk_test::FakeGoogleServer google_;
    vesk_bench::ServedPlugin served_;
};

DriveRenewalServer& drive_server() {
    static DriveRenewalServer server;
    return server;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double seconds_since(std::chrono::steady_clock::time_point began) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

void BM_DriveCallReusedTokenBesideFreshToken(benchmark::State& state) {
    auto& server = drive_server();
    const auto fresh_user = server.link("2999-01-01T00:00:00");
    const auto expired_user = server.link("2020-01-01T00:00:00");
    const auto fresh_client = server.client();
    const auto reused_client = server.client();
    // The first call after expiry renews and keeps the token; a few more of each warm up.
    for (int i = 0; i < 20; ++i) {
        if (!DriveRenewalServer::search(*fresh_client, fresh_user) ||
            !DriveRenewalServer::search(*reused_client, expired_user)) {
            state.SkipWithError("a warm-up call failed");
            return;
        }
    }
    const int grants_before = server.google().refresh_grants();
    std::vector<double> fresh;
    std::vector<double> reused;
    for (auto _ : state) {
        auto began = std::chrono::steady_clock::now();
        const bool fresh_ok = DriveRenewalServer::search(*fresh_client, fresh_user);
        fresh.push_back(seconds_since(began));
        began = std::chrono::steady_clock::now();
        const bool reused_ok = DriveRenewalServer::search(*reused_client, expired_user);
        reused.push_back(seconds_since(began));
        if (!fresh_ok || !reused_ok) {
            state.SkipWithError("a call failed");
            return;
        }
        state.SetIterationTime(reused.back());
    }
    state.counters["fresh_p50_us"] = median(fresh) * 1e6;
    state.counters["reused_p50_us"] = median(reused) * 1e6;
    state.counters["reused_over_fresh"] = median(reused) / median(fresh);
    state.counters["grants_while_measured"] = server.google().refresh_grants() - grants_before;
}
BENCHMARK(BM_DriveCallReusedTokenBesideFreshToken)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_TenCallsAfterExpiry(benchmark::State& state) {
    auto& server = drive_server();
    double grants = 0;
    double drive_calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto user = server.link("2020-01-01T00:00:00");
        const auto client = server.client();
        const int grants_before = server.google().refresh_grants();
        server.google().clear_requests();
        state.ResumeTiming();
        for (int i = 0; i < 10; ++i) {
            if (!DriveRenewalServer::search(*client, user)) {
                state.SkipWithError("a call failed");
                return;
            }
        }
        grants += server.google().refresh_grants() - grants_before;
        drive_calls += static_cast<double>(server.drive_calls());
    }
    state.counters["grants_per_10_calls"] = benchmark::Counter(grants, benchmark::Counter::kAvgIterations);
    state.counters["drive_calls_per_10_calls"] = benchmark::Counter(drive_calls, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TenCallsAfterExpiry)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
