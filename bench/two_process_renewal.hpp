#pragma once
// The renewal of one account across two processes, as an operator scales out: two servers
// of one plug-in on one PostgreSQL and one Redis, each standing for a `vesk serve`
// process. Each has its own store services (its own copies of recent store lookups), its
// own Redis connection and its own plug-in (its own process-level refresh locks), so the
// two agree only through what two processes share: the database and Redis.
//
// One round of the benchmark (TwoProcessRenewal::round):
//   - a call on each server with a working token (both keep the record in their store
//     cache, as a busy account has it); the first one's time is the fresh-token call;
//   - the account's access token expires, and one call alone on the first server makes
//     the renewal (the single call on an expired token);
//   - both servers see the renewed record again, the token expires once more, and
//     16 + 16 calls at once on the two servers: the burst.
// Counted: renewals that reached the provider per burst (must be 1) and the burst's calls
// that did not answer 200 (must be 0). VESK_BENCH_TRACE=1 prints every round's times and
// when each call of a burst returned.
//
// The URLs are those scripts/bench exports (it starts the services); without them the
// two-process case says it is skipped and the rest of the program runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/caller_burst.hpp"
#include "bench/served_plugin.hpp"
#include "vesk_core/cache/cache_service.hpp"

namespace vesk_bench {

struct SharedServiceUrls {
    std::string postgres;
    std::string redis;
};

// Both URLs as scripts/bench sets them, or nothing (and a line saying `what` is skipped).
inline std::optional<SharedServiceUrls> shared_service_urls(const char* what) {
    const char* postgres = std::getenv("VESK_TEST_POSTGRES_URL");
    const char* redis = std::getenv("VESK_TEST_REDIS_URL");
    if (postgres == nullptr || *postgres == '\0' || redis == nullptr || *redis == '\0') {
        std::fprintf(stderr, "%s skipped: VESK_TEST_POSTGRES_URL and VESK_TEST_REDIS_URL are not both set "
                             "(scripts/bench starts PostgreSQL and Redis)\n", what);
        return std::nullopt;
    }
    return SharedServiceUrls{postgres, redis};
}

// Two servers of `plugin` on the same store and cache, and one user known to both.
class ServedPair {
public:
    ServedPair(const std::string& plugin, const std::map<std::string, std::string>& settings,
               const SharedServiceUrls& urls)
        : first_(plugin, shared(settings, urls), Transports::http, redis(urls)),
          second_(plugin, shared(settings, urls), Transports::http, redis(urls)),
          user_(first_.new_user("bench@example.com")) {}

    ServedPlugin& first() noexcept { return first_; }
    ServedPlugin& second() noexcept { return second_; }
    const BenchUser& user() const noexcept { return user_; }

private:
    static std::map<std::string, std::string> shared(std::map<std::string, std::string> settings,
                                                     const SharedServiceUrls& urls) {
        settings["VESK_DATABASE_URL"] = urls.postgres;
        // One key for every store on this database (the one the Node tests use), so that
        // the store's key check admits both servers whoever made the database.
        settings["VESK_SECRET_KEY"] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
        // Long enough that each server answers from its own copy of the record.
        settings["VESK_STORE_CACHE_SECONDS"] = "30";
        return settings;
    }
    static std::shared_ptr<vesk_core::cache::CacheService> redis(const SharedServiceUrls& urls) {
        auto cache = vesk_core::cache::CacheService::redis(urls.redis);
        cache->ping();
        return cache;
    }

    ServedPlugin first_;
    ServedPlugin second_;
    BenchUser user_;
};

// What a plug-in's benchmark says about its provider and route.
struct RenewalSubject {
    // One call of the route as the pair's user through `client`; whether it answered 200.
    std::function<bool(httplib::Client&, const httplib::Headers&)> call;
    // The account's access token expires: the provider stops taking every token issued
    // so far (and a stored expiry, where the record holds one, passes).
    std::function<void()> expire;
    // Renewals (refresh-token grants) that reached the provider so far.
    std::function<int()> renewals;
};

class TwoProcessRenewal {
public:
    static constexpr int kPerServer = 16;

    struct Round {
        double fresh_call = 0;    // seconds
        double expired_call = 0;  // seconds
        double burst = 0;         // seconds
        int expired_call_renewals = 0;
        int burst_renewals = 0;
        int burst_failures = 0;
        bool singles_answered = true;
    };

    TwoProcessRenewal(ServedPair& pair, RenewalSubject subject) : pair_(pair), subject_(std::move(subject)) {}

    Round round() {
        Round out;
        const auto fresh = single(pair_.first());
        out.singles_answered = fresh.has_value() && single(pair_.second()).has_value();
        out.fresh_call = fresh.value_or(0);

        subject_.expire();
        int before = subject_.renewals();
        const auto expired = single(pair_.first());
        out.expired_call_renewals = subject_.renewals() - before;
        out.expired_call = expired.value_or(0);
        out.singles_answered = out.singles_answered && expired && single(pair_.second()) && single(pair_.first());

        subject_.expire();
        before = subject_.renewals();
        auto clients = pair_.first().clients(kPerServer);
        for (auto& client : pair_.second().clients(kPerServer)) clients.push_back(std::move(client));
        std::atomic<int> failures{0};
        std::vector<std::chrono::steady_clock::time_point> ended(clients.size());
        std::chrono::steady_clock::time_point released;
        out.burst = *timed_burst(
            2 * kPerServer,
            [&](int i) {
                const auto at = static_cast<std::size_t>(i);
                if (!subject_.call(*clients[at], pair_.user().headers)) ++failures;
                ended[at] = std::chrono::steady_clock::now();
                return true;
            },
            &released);
        out.burst_renewals = subject_.renewals() - before;
        out.burst_failures = failures;
        if (std::getenv("VESK_BENCH_TRACE") != nullptr) trace_burst(released, ended);
        return out;
    }

    // The benchmark's loop: manual time is the burst's wall time; counters give the p50 of
    // the burst and of both single calls, their ratios, and the rounds that went wrong.
    void measure(benchmark::State& state) {
        // Connections to the fake, Redis and PostgreSQL, and worker threads, made first.
        for (int i = 0; i < 2; ++i) round();
        std::vector<double> fresh;
        std::vector<double> expired;
        std::vector<double> bursts;
        double renewals = 0;
        double rounds_not_one_renewal = 0;
        double failed_calls = 0;
        for (auto _ : state) {
            const Round measured = round();
            if (!measured.singles_answered) {
                state.SkipWithError("a single call did not answer 200");
                return;
            }
            state.SetIterationTime(measured.burst);
            fresh.push_back(measured.fresh_call);
            expired.push_back(measured.expired_call);
            bursts.push_back(measured.burst);
            renewals += measured.burst_renewals;
            if (measured.burst_renewals != 1 || measured.expired_call_renewals != 1) ++rounds_not_one_renewal;
            failed_calls += measured.burst_failures;
        }
        const double burst_ms = median(bursts) * 1000.0;
        const double fresh_ms = median(fresh) * 1000.0;
        const double expired_ms = median(expired) * 1000.0;
        state.counters["burst_p50_ms"] = burst_ms;
        state.counters["burst_max_ms"] = *std::max_element(bursts.begin(), bursts.end()) * 1000.0;
        state.counters["fresh_call_p50_ms"] = fresh_ms;
        state.counters["expired_call_p50_ms"] = expired_ms;
        state.counters["burst_over_fresh_call"] = burst_ms / fresh_ms;
        state.counters["burst_over_expired_call"] = burst_ms / expired_ms;
        state.counters["renewals_per_burst"] = benchmark::Counter(renewals, benchmark::Counter::kAvgIterations);
        state.counters["rounds_not_one_renewal"] = rounds_not_one_renewal;
        state.counters["burst_calls_not_200"] = failed_calls;
        if (std::getenv("VESK_BENCH_TRACE") != nullptr) {
            for (std::size_t i = 0; i < bursts.size(); ++i) {
                std::fprintf(stderr, "fresh %7.1f ms  expired %7.1f ms  burst %7.1f ms\n", fresh[i] * 1000.0,
                             expired[i] * 1000.0, bursts[i] * 1000.0);
            }
        }
    }

private:
    // When each call of the burst returned, in order, per server (first, second).
    static void trace_burst(std::chrono::steady_clock::time_point released,
                            std::vector<std::chrono::steady_clock::time_point> ended) {
        for (int server = 0; server < 2; ++server) {
            std::vector<double> ms;
            for (int i = 0; i < kPerServer; ++i) {
                ms.push_back(std::chrono::duration<double, std::milli>(ended[server * kPerServer + i] - released).count());
            }
            std::sort(ms.begin(), ms.end());
            std::fprintf(stderr, "%s server:", server == 0 ? "first " : "second");
            for (const double value : ms) std::fprintf(stderr, " %.0f", value);
            std::fprintf(stderr, " ms\n");
        }
    }

    // One call through a new connection (as each caller of the burst has), timed.
    std::optional<double> single(ServedPlugin& server) {
        auto clients = server.clients(1);
        const auto began = std::chrono::steady_clock::now();
        if (!subject_.call(*clients.front(), pair_.user().headers)) return std::nullopt;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    ServedPair& pair_;
    RenewalSubject subject_;
};

// Registers BM_TwoProcessBurstOnExpiredToken when both URLs are set (else says it is
// skipped): a `Bench`, made from the URLs on the first run, offers renewal().
template <class Bench>
void register_two_process_burst(const std::string& plugin) {
    const std::string name = "BM_TwoProcessBurstOnExpiredToken";
    const auto urls = shared_service_urls((name + " (" + plugin + ")").c_str());
    if (!urls) return;
    benchmark::RegisterBenchmark(name.c_str(), [urls = *urls](benchmark::State& state) {
        static Bench bench(urls);
        bench.renewal().measure(state);
    })->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace vesk_bench
