// 16 concurrent POST /connectors/twitter/tweet_search on one X account, against the fake X
// whose token endpoint answers after 100 ms: a burst while the stored access token is
// valid and, in the same iteration, a burst after it expired. The expired burst waits for
// one renewal (the callers of one record share it) and then searches like the valid one,
// so the target is expired p50 within valid p50 + 150 ms, with exactly one refresh per
// expired burst (counter rounds_not_one_refresh must be 0). Manual time: the expired
// burst's wall time; counters valid_p50_ms, expired_p50_ms, excess_ms (their difference)
// and the slowest of each; X_BENCH_TRACE=1 prints every iteration.
//
// BM_TwoProcessBurstOnExpiredToken: the same account on two servers standing for two
// processes on one PostgreSQL and one Redis (bench/two_process_renewal.hpp), the token
// endpoint answering after 100 ms with single-use rotated refresh tokens: 16 + 16 searches
// at once right after the stored access token expired make one renewal, all answer 200, and the burst
// should take within 2x a single call's time. Skipped without PostgreSQL and Redis.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/caller_burst.hpp"
#include "bench/interleaved_main.hpp"
#include "bench/served_plugin.hpp"
#include "bench/two_process_renewal.hpp"
#include "fakes/x_server.hpp"
#include "vesk_core/store/third_party_integration_service.hpp"
#include "vesk_server_plugins/twitter/auth/token_form.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace {

using vesk_core::Json;
namespace token_form = vesk_server_plugins::twitter::auth;

constexpr int kCallers = 16;

struct FakeXHolder {
    FakeXHolder() : x(true) {
        x.add_user(Json{{"id", "11"}, {"name", "Ada Lovelace"}, {"username", "ada"}});
        x.add_tweet(Json{{"id", "100"}, {"text", "a first tweet"}, {"author_id", "11"}, {"conversation_id", "100"},
                         {"created_at", "2024-01-01T00:00:00.000Z"}});
        x.provider.set_token_delay(std::chrono::milliseconds(100));
    }
    vesk_test::FakeXServer x;
};

// Links X account "ada" for `user` in `store`, its access token valid for an hour.
void link_account(vesk_test::FakeXServer& x, const vesk_core::host::StoreServices& store,
                  const vesk_bench::BenchUser& user) {
    const auto [access, refresh] = x.provider.issue_tokens("ada");
    vesk_bench::link_account(store, user, "twitter", "ada",
                             vesk_server_plugins::utils::dumps(
                                 token_form::stored_form(Json{{"token_type", "bearer"},
                                                              {"expires_in", 3600},
                                                              {"access_token", access},
                                                              {"refresh_token", refresh},
                                                              {"scope", vesk_test::FakeXServer::kScope}},
                                                         token_form::now_unix_micros())),
                             token_form::scopes_of(Json{{"scope", vesk_test::FakeXServer::kScope}}));
}

// The stored access token valid for an hour, or expired since 2000, written through
// `store` (so also its copy of the record).
void set_stored_expiry(const vesk_core::host::StoreServices& store, const vesk_bench::BenchUser& user, bool expired) {
    auto& integrations = *store.third_party_integration_service;
    const auto record = integrations.get_integration(user.client_id, user.user_id, "twitter", "ada");
    Json form = token_form::parse_stored_form(record->auth_string);
    form["expires_at"] = expired ? "2000-01-01T00:00:00+00:00"
                                 : token_form::expires_at_text(token_form::now_unix_micros(), 3600);
    integrations.update_integration_auth(*record, vesk_server_plugins::utils::dumps(form), record->auth_scopes);
}

class XBenchServer : FakeXHolder {
public:
    XBenchServer() : served_("twitter", x.settings()), user_(served_.new_user("bench@example.com")) {
        link_account(x, served_.store(), user_);
        // Connections, store lookups and worker threads are made once here.
        for (int i = 0; i < 3; ++i) {
            burst(false);
            burst(true);
        }
    }

    // The wall time of the burst, or nothing when a search failed.
    std::optional<double> burst(bool expired) {
        set_expiry(expired);
        const auto clients = served_.clients(kCallers);
        return vesk_bench::timed_burst(kCallers, [&](int i) {
            const auto answer = clients[i]->Post("/connectors/twitter/tweet_search", user_.headers,
                                                 R"({"query":"first"})", "application/json");
            return answer && answer->status == 200;
        });
    }

    int refreshes() const { return x.provider.refresh_requests(); }

private:
    void set_expiry(bool expired) { set_stored_expiry(served_.store(), user_, expired); }

    vesk_bench::ServedPlugin served_;
    vesk_bench::BenchUser user_;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_TweetSearchBurstExpiredBesideValid(benchmark::State& state) {
    static XBenchServer server;
    std::vector<double> valid;
    std::vector<double> expired;
    double wrong_rounds = 0;
    for (auto _ : state) {
        const auto plain = server.burst(false);
        const int before = server.refreshes();
        const auto renewed = server.burst(true);
        if (!plain || !renewed) {
            state.SkipWithError("a search failed");
            return;
        }
        if (server.refreshes() - before != 1) ++wrong_rounds;
        state.SetIterationTime(*renewed);
        valid.push_back(*plain);
        expired.push_back(*renewed);
    }
    state.counters["valid_p50_ms"] = median(valid) * 1000.0;
    state.counters["expired_p50_ms"] = median(expired) * 1000.0;
    state.counters["excess_ms"] = (median(expired) - median(valid)) * 1000.0;
    state.counters["expired_max_ms"] = *std::max_element(expired.begin(), expired.end()) * 1000.0;
    state.counters["valid_max_ms"] = *std::max_element(valid.begin(), valid.end()) * 1000.0;
    if (std::getenv("X_BENCH_TRACE") != nullptr) {
        for (std::size_t i = 0; i < expired.size(); ++i) {
            std::fprintf(stderr, "valid %7.1f ms  expired %7.1f ms\n", valid[i] * 1000.0, expired[i] * 1000.0);
        }
    }
    state.counters["rounds_not_one_refresh"] = wrong_rounds;
}
BENCHMARK(BM_TweetSearchBurstExpiredBesideValid)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// The account linked on two servers sharing PostgreSQL and Redis.
class XPairBench : FakeXHolder {
public:
    explicit XPairBench(const vesk_bench::SharedServiceUrls& urls)
        : pair_("twitter", x.settings(), urls),
          renewal_(pair_, {[](httplib::Client& client, const httplib::Headers& headers) {
                               const auto answer = client.Post("/connectors/twitter/tweet_search", headers,
                                                               R"({"query":"first"})", "application/json");
                               return answer && answer->status == 200;
                           },
                           [this] {
                               // The stored expiry passes in both processes' copies of the
                               // record, as time would pass it, and X stops taking the token.
                               set_stored_expiry(pair_.first().store(), pair_.user(), true);
                               set_stored_expiry(pair_.second().store(), pair_.user(), true);
                               x.provider.expire_access_tokens();
                           },
                           [this] { return x.provider.refresh_requests(); }}) {
        link_account(x, pair_.first().store(), pair_.user());
    }
    vesk_bench::TwoProcessRenewal& renewal() noexcept { return renewal_; }

private:
    vesk_bench::ServedPair pair_;
    vesk_bench::TwoProcessRenewal renewal_;
};

}  // namespace

int main(int argc, char** argv) {
    vesk_bench::register_two_process_burst<XPairBench>("X");
    return vesk_bench::run_interleaved(argc, argv);
}
