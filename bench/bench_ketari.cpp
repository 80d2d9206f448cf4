// POST /connectors/ketari/userinfo on one integration whose access token the fake ketari
// service has just expired, the service answering every request after 20 ms: one call
// alone, and 16 at once. Every caller meets the rejected token; the refreshes of one
// record are serialised, so exactly one refresh reaches the service per round (counter
// "refreshes", which must be 1) and the 16 should take about as long as the one:
// first call, refresh, repeat. Wall time per round, manual timing; KETARI_BENCH_TRACE=1
// prints when each request reached the fake.
//
// BM_TwoProcessBurstOnExpiredToken: the same account on two servers standing for two
// processes on one PostgreSQL and one Redis (bench/two_process_renewal.hpp), the service
// answering every request after 100 ms, its refresh tokens single use and rotated: 16 + 16
// calls at once on a just-refused token make one refresh, all answer 200, and the burst
// should take within 2x a single call's time. Skipped without PostgreSQL and Redis.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "bench/caller_burst.hpp"
#include "bench/interleaved_main.hpp"
#include "bench/served_plugin.hpp"
#include "bench/two_process_renewal.hpp"
#include "fakes/ketari_server.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace {

using vesk_core::Json;

struct FakeKetariHolder {
    FakeKetariHolder() : ketari(true) {
        ketari.add_user("acme", Json{{"id", "u-1"}, {"email", "ada@example.com"}, {"username", "ada"},
                                     {"employee", nullptr}, {"roles", Json::array()}});
        ketari.set_delay(std::chrono::milliseconds(20));
    }
    vesk_test::FakeKetariServer ketari;
};

// Links "ada@example.com" of tenant "acme" for `user` in `store`, as the consent leaves it.
void link_account(vesk_test::FakeKetariServer& ketari, const vesk_core::host::StoreServices& store,
                  const vesk_bench::BenchUser& user) {
    const auto tokens = ketari.issue_tokens("ada@example.com", "acme");
    vesk_bench::link_account(store, user, "ketari", "ada@example.com_acme",
                             vesk_server_plugins::utils::dumps(Json{{"access_token", tokens.access_token},
                                                                    {"refresh_token", tokens.refresh_token},
                                                                    {"tenant", "acme"}}),
                             {"users:read"});
}

// The ketari plug-in served on loopback with one linked account of tenant "acme".
class KetariBenchServer : FakeKetariHolder {
public:
    KetariBenchServer() : served_("ketari", ketari.settings()), user_(served_.new_user("bench@example.com")) {
        link_account(ketari, served_.store(), user_);
        // Connections to the fake, store lookups and worker threads are made once here.
        for (int i = 0; i < 3; ++i) round(16);
    }

    // One round of `callers` requests released together; its wall time, or nullopt when a
    // request failed.
    std::optional<double> round(int callers) {
        ketari.expire_access_tokens();
        ketari.clear_requests();
        const auto clients = served_.clients(callers);
        std::chrono::steady_clock::time_point began;
        const auto seconds = vesk_bench::timed_burst(
            callers,
            [&](int i) {
                const auto answer = clients[i]->Post("/connectors/ketari/userinfo", user_.headers, "", "application/json");
                return answer && answer->status == 200;
            },
            &began);
        if (seconds && std::getenv("KETARI_BENCH_TRACE") != nullptr) {
            for (const auto& seen : ketari.requests()) {
                std::fprintf(stderr, "%7.1f ms %s %s\n",
                             std::chrono::duration<double, std::milli>(seen.arrived - began).count(), seen.method.c_str(),
                             seen.path.c_str());
            }
        }
        return seconds;
    }

    std::size_t refreshes() const { return ketari.refreshes(); }

private:
    vesk_bench::ServedPlugin served_;
    vesk_bench::BenchUser user_;
};

KetariBenchServer& bench_server() {
    static KetariBenchServer server;
    return server;
}

void BM_UserInfoOnExpiredToken(benchmark::State& state) {
    auto& server = bench_server();
    const int callers = static_cast<int>(state.range(0));
    double refreshes = 0;
    double wrong_rounds = 0;
    for (auto _ : state) {
        const auto seconds = server.round(callers);
        if (!seconds) {
            state.SkipWithError("a request failed");
            return;
        }
        state.SetIterationTime(*seconds);
        refreshes += static_cast<double>(server.refreshes());
        if (server.refreshes() != 1) ++wrong_rounds;
    }
    state.counters["refreshes"] = benchmark::Counter(refreshes, benchmark::Counter::kAvgIterations);
    state.counters["rounds_not_one_refresh"] = wrong_rounds;
}
BENCHMARK(BM_UserInfoOnExpiredToken)->Arg(1)->Arg(16)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// The account linked on two servers sharing PostgreSQL and Redis.
class KetariPairBench : FakeKetariHolder {
public:
    explicit KetariPairBench(const vesk_bench::SharedServiceUrls& urls)
        : pair_("ketari", ketari.settings(), urls),
          renewal_(pair_, {[](httplib::Client& client, const httplib::Headers& headers) {
                               const auto answer = client.Post("/connectors/ketari/userinfo", headers, "", "application/json");
                               return answer && answer->status == 200;
                           },
                           [this] { ketari.expire_access_tokens(); },
                           [this] { return static_cast<int>(ketari.refreshes()); }}) {
        ketari.set_delay(std::chrono::milliseconds(100));
        link_account(ketari, pair_.first().store(), pair_.user());
    }
    vesk_bench::TwoProcessRenewal& renewal() noexcept { return renewal_; }

private:
    vesk_bench::ServedPair pair_;
    vesk_bench::TwoProcessRenewal renewal_;
};

}  // namespace

int main(int argc, char** argv) {
    vesk_bench::register_two_process_burst<KetariPairBench>("ketari");
    return vesk_bench::run_interleaved(argc, argv);
}
