// What every OAuth2 link and every background result pays in the plug-in foundations:
// issuing and consuming a state, the stored JSON text both ways, reading a callback-URL
// list back from the cache, and handing a result to the delivery pool.
#include <benchmark/benchmark.h>

#include <limits>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_server_plugins/common/callback.hpp"
#include "vesk_server_plugins/common/helper/integration.hpp"
#include "vesk_server_plugins/utils/json_text.hpp"

namespace {

using vesk_core::Json;
namespace common = vesk_server_plugins::common;
namespace utils = vesk_server_plugins::utils;

void BM_OAuth2StateIssueAndConsume(benchmark::State& state) {
    const common::helper::IntegrationHelper helper("github", vesk_core::cache::CacheService::in_memory(), nullptr,
                                                   nullptr, nullptr);
    const Json args{{"client_id", "6c0694fd-5002-4b15-9a18-f542afd1d36c"},
                    {"user_id", "54831116-d9d9-4369-8f17-59fc99571f3b"}};
    for (auto _ : state) {
        const std::string issued = helper.create_state_hash(args, "https://app.example/oauth/done");
        benchmark::DoNotOptimize(helper.get_state_data(issued));
    }
}
BENCHMARK(BM_OAuth2StateIssueAndConsume)->Threads(1)->Threads(4);

Json sample_value() {
    Json items = Json::array();
    for (int i = 0; i < 50; ++i) {
        items.push_back({{"id", i}, {"title", "Issue n\u00b0" + std::to_string(i)}, {"url", "https://x.example/i/" + std::to_string(i)},
                         {"score", i * 0.5}, {"open", i % 2 == 0}});
    }
    return Json{{"total", 50}, {"items", items}};
}

void BM_JsonTextDumps(benchmark::State& state) {
    const Json value = sample_value();
    for (auto _ : state) benchmark::DoNotOptimize(utils::dumps(value));
}
BENCHMARK(BM_JsonTextDumps);

void BM_JsonTextLoads(benchmark::State& state) {
    const std::string text = utils::dumps(sample_value());
    for (auto _ : state) benchmark::DoNotOptimize(utils::loads(text));
}
BENCHMARK(BM_JsonTextLoads);

// The same text with a non-finite number in it: the slower reading path.
void BM_JsonTextLoadsNonFinite(benchmark::State& state) {
    Json value = sample_value();
    value["ratio"] = std::numeric_limits<double>::quiet_NaN();
    const std::string text = utils::dumps(value);
    for (auto _ : state) benchmark::DoNotOptimize(utils::loads(text));
}
BENCHMARK(BM_JsonTextLoadsNonFinite);

void BM_CallbackUrlsSaveAndRead(benchmark::State& state) {
    const auto cache = vesk_core::cache::CacheService::in_memory();
    const std::vector<std::string> urls{"https://a.example/cb", "https://b.example/cb?x=1"};
    for (auto _ : state) {
        common::save_callback_urls(*cache, "commits:org/repo", urls);
        benchmark::DoNotOptimize(common::get_callback_urls(*cache, "commits:org/repo"));
    }
}
BENCHMARK(BM_CallbackUrlsSaveAndRead);

// The caller's share of a delivery: the body written and the sends queued. The pool's
// own threads make the POSTs (to a closed loopback port, refused at once).
void BM_CallbackHandOver(benchmark::State& state) {
    common::CallbackDelivery pool({.threads = 2, .max_queued = 1 << 20});
    common::CallbackOptions options;
    options.delivery = &pool;
    options.max_attempts = 1;
    const Json result = sample_value();
    for (auto _ : state) benchmark::DoNotOptimize(common::process_callbacks({"http://127.0.0.1:9/cb"}, result, options));
    pool.shutdown();
}
BENCHMARK(BM_CallbackHandOver);

}  // namespace

int main(int argc, char** argv) {
    // Every save and every refused POST logs a line; the figures are about the work.
    vesk_core::log::configure("critical");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
