// Parsing request bodies: one JSON object of many small members, the body a hostile
// caller would send to make member lookups dominate, from 256 KiB to the 4 MiB a body may
// hold. The cost must grow with the size (Complexity reports the fit), and 4 MiB must
// parse in well under 100 ms. An array of the same values, which needs no member
// lookups, is the floor to compare with.
#include <benchmark/benchmark.h>

#include <string>

#include "vesk_core/helpers/json_types.hpp"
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

// A page of 100 objects shaped like GitHub's issues (a user object three times, labels,
// a milestone): nesting is where copying members while an object grows hurt, each
// subtree copied again at every level above it.
std::string page_of_nested_objects() {
    vesk_core::Json user = vesk_core::Json::object();
    for (int i = 0; i < 18; ++i) user["field_" + std::to_string(i)] = "https://api.example.com/users/octocat/" + std::to_string(i);
    vesk_core::Json page = vesk_core::Json::array();
    for (int n = 0; n < 100; ++n) {
        vesk_core::Json item = vesk_core::Json::object();
        for (int i = 0; i < 12; ++i) item["text_" + std::to_string(i)] = "value " + std::to_string(i * n);
        item["user"] = user;
        item["assignees"] = vesk_core::Json::array({user, user});
        vesk_core::Json labels = vesk_core::Json::array();
        for (int l = 0; l < 3; ++l) labels.push_back({{"id", l}, {"name", "bug"}, {"color", "f29513"}, {"default", true}});
        item["labels"] = labels;
        item["milestone"] = {{"number", 3}, {"title", "v1.0"}, {"creator", user}, {"open_issues", 4}};
        for (int i = 0; i < 8; ++i) item["time_" + std::to_string(i)] = "2011-04-22T13:33:48Z";
        page.push_back(std::move(item));
    }
    return page.dump();
}

void BM_ParsePageOfNestedObjects(benchmark::State& state) {
    const std::string body = page_of_nested_objects();
    for (auto _ : state) {
        auto value = vesk_core::http::parse_json_text(body, vesk_core::http::kDefaultMaxJsonDepth);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParsePageOfNestedObjects)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
