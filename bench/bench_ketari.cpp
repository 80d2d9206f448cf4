// POST /connectors/ketari/userinfo on one integration whose access token the fake ketari
// service has just expired, the service answering every request after 20 ms: one call
// alone, and 16 at once. Every caller meets the rejected token; the refreshes of one
// record are serialised, so exactly one refresh reaches the service per round (counter
// "refreshes", which must be 1) and the 16 should take about as long as the one:
// first call, refresh, repeat. Wall time per round, manual timing; KETARI_BENCH_TRACE=1
// prints when each request reached the fake.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <barrier>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fakes/ketari_server.hpp"
#include "vesk_core/host/services.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/fastapi.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace {

using vesk_core::Json;
namespace h = vesk_server_plugins::handler;
using BenchClock = std::chrono::steady_clock;

// The ketari plug-in served on loopback with one linked account of tenant "acme".
class KetariBenchServer {
public:
    KetariBenchServer() : ketari_(true) {
        ketari_.add_user("acme", Json{{"id", "u-1"}, {"email", "ada@example.com"}, {"username", "ada"},
                                      {"employee", nullptr}, {"roles", Json::array()}});
        ketari_.set_delay(std::chrono::milliseconds(20));
        char pattern[] = "/tmp/vesk-bench-ketari-XXXXXX";
        data_dir_ = ::mkdtemp(pattern);
        config_ = std::make_shared<vesk_core::ConfigService>();
        for (const auto& [key, value] : ketari_.settings()) config_->set_override(key, value);
        store_ = vesk_core::host::build_store_services(*config_, data_dir_);
        app_ = std::make_unique<vesk_core::http::HttpApplication>(vesk_core::http::ServerSettings::from_config(*config_));
        const auto schema = std::make_shared<h::auth::ApiKeyAuthenticationSchema>(store_.verify_client_service);
        const std::vector<vesk_core::plugin::PluginClass> classes{
            *vesk_core::plugin::PluginRegistry::instance().find("ketari")};
        http_ = std::make_unique<h::FastApiHttpHandler>(*app_, "/connectors/", schema);
        const auto services = vesk_core::host::plugin_services(config_, vesk_core::cache::CacheService::in_memory(), store_);
        plugins_ = vesk_core::plugin::load_plugins(classes, services, {http_.get()});
        port_ = app_->start("127.0.0.1", 0);

        const auto client = store_.client_aware_service->create_client("bench", false);
        const auto issued = store_.get_user_service->issue_token(client.api_key, "bench@example.com", std::nullopt);
        headers_ = {{"X-Api-Key", client.api_key}, {"Authorization", "Bearer " + issued.token}};
        const auto tokens = ketari_.issue_tokens("ada@example.com", "acme");
        vesk_core::store::ThirdPartyIntegrationAuth record;
        record.client_id = store_.client_aware_service->get_client_by_api_key(client.api_key)->id;
        record.user_id = issued.user.id;
        record.connector = "ketari";
        record.user_identifier = "ada@example.com_acme";
        record.auth_string = vesk_server_plugins::utils::dumps(Json{
            {"access_token", tokens.access_token}, {"refresh_token", tokens.refresh_token}, {"tenant", "acme"}});
        record.auth_scopes = {"users:read"};
        store_.third_party_integration_service->create_integration(record);
        // Connections to the fake, store lookups and worker threads are made once here.
        for (int i = 0; i < 3; ++i) round(16);
    }
    ~KetariBenchServer() {
        app_->stop();
        plugins_.clear();
        std::filesystem::remove_all(data_dir_);
    }

    // One round of `callers` requests released together; its wall time, or nullopt when a
    // request failed.
    std::optional<double> round(int callers) {
        ketari_.expire_access_tokens();
        ketari_.clear_requests();
        std::vector<std::unique_ptr<httplib::Client>> clients;
        for (int i = 0; i < callers; ++i) {
            clients.push_back(std::make_unique<httplib::Client>("127.0.0.1", port_));
            clients.back()->set_read_timeout(30, 0);
        }
        std::barrier start(callers + 1);
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < callers; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                const auto answer = clients[i]->Post("/connectors/ketari/userinfo", headers_, "", "application/json");
                if (!answer || answer->status != 200) ++failed;
            });
        }
        start.arrive_and_wait();
        const auto began = BenchClock::now();
        for (auto& thread : threads) thread.join();
        const double seconds = std::chrono::duration<double>(BenchClock::now() - began).count();
        if (failed > 0) return std::nullopt;
        if (std::getenv("KETARI_BENCH_TRACE") != nullptr) {
            for (const auto& seen : ketari_.requests()) {
                std::fprintf(stderr, "%7.1f ms %s %s\n",
                             std::chrono::duration<double, std::milli>(seen.arrived - began).count(), seen.method.c_str(),
                             seen.path.c_str());
            }
        }
        return seconds;
    }

    std::size_t refreshes() const { return ketari_.refreshes(); }

private:
    vesk_test::FakeKetariServer ketari_;
    std::string data_dir_;
    std::shared_ptr<vesk_core::ConfigService> config_;
    vesk_core::host::StoreServices store_;
    std::unique_ptr<vesk_core::http::HttpApplication> app_;
    std::unique_ptr<h::FastApiHttpHandler> http_;
    std::vector<std::unique_ptr<vesk_core::plugin::Plugin>> plugins_;
    int port_ = 0;
    httplib::Headers headers_;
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

}  // namespace

BENCHMARK_MAIN();
