// Parsing request bodies: one JSON object of many small members, the body a hostile
// caller would send to make member lookups dominate, from 256 KiB to the 4 MiB a body may
// hold. The cost must grow with the size (Complexity reports the fit), and 4 MiB must
// parse in well under 100 ms. An array of the same values, which needs no member
// lookups, is the floor to compare with.
#include <benchmark/benchmark.h>

#include <string>

#include "vesk_core/http/json_body.hpp"
#include "vesk_core/http/server_settings.hpp"

namespace {

// {"k0":0,"k1":1,...} of about `bytes` bytes; as_array gives ["k0",0,"k1",1,...].
std::string small_members(std::size_t bytes, bool as_array) {
    std::string text(1, as_array ? '[' : '{');
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        if (i > 0) text += ',';
        text += "\"k" + std::to_string(i) + (as_array ? "\"," : "\":") + std::to_string(i);
    }
    text += as_array ? ']' : '}';
    return text;
}

void parse_body(benchmark::State& state, bool as_array) {
    const std::string body = small_members(static_cast<std::size_t>(state.range(0)), as_array);
    for (auto _ : state) {
        auto value = vesk_core::http::parse_json_text(body, vesk_core::http::kDefaultMaxJsonDepth);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.SetComplexityN(state.range(0));
}

void BM_ParseObjectOfSmallMembers(benchmark::State& state) { parse_body(state, false); }
BENCHMARK(BM_ParseObjectOfSmallMembers)
    ->RangeMultiplier(4)
    ->Range(256 << 10, 4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_ParseArrayOfSmallValues(benchmark::State& state) { parse_body(state, true); }
BENCHMARK(BM_ParseArrayOfSmallValues)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
