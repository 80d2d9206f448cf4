// The model layer's costs: parsing and validating a request body, writing a model back
// to JSON, and its JSON Schema (computed once; the cached read and a fresh build).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/handler/model.hpp"

namespace {

namespace h = vesk_server_plugins::handler;
namespace m = vesk_server_plugins::handler::model;
using vesk_core::Json;

enum class Direction { Asc, Desc };
constexpr auto describe_enum(Direction) {
    return m::enumeration<Direction>(m::value(Direction::Asc, "asc"), m::value(Direction::Desc, "desc"));
}

struct Owner {
    std::string login;
    std::optional<std::string> email;
    static constexpr auto fields = m::fields(m::field(&Owner::login, "login").min_length(1),
                                             m::field(&Owner::email, "email"));
};

// About the size of the larger request bodies of the plug-ins.
struct SearchIssuesRequest : h::BaseRequestModel {
    std::string owner;
    std::string repo;
    std::optional<std::string> query;
    std::vector<std::string> labels;
    int per_page = 0;
    int page = 0;
    Direction direction = Direction::Desc;
    bool summarize = false;
    std::optional<std::string> since;
    std::optional<Owner> assignee;

    static constexpr auto fields = m::fields<h::BaseRequestModel>(
        m::field(&SearchIssuesRequest::owner, "owner").description("The repository owner."),
        m::field(&SearchIssuesRequest::repo, "repo").description("The repository name."),
        m::field(&SearchIssuesRequest::query, "query").description("Search text."),
        m::field(&SearchIssuesRequest::labels, "labels").default_factory([] { return std::vector<std::string>{}; }),
        m::field(&SearchIssuesRequest::per_page, "per_page").default_value(30).ge(1).le(100),
        m::field(&SearchIssuesRequest::page, "page").default_value(1).ge(1),
        m::field(&SearchIssuesRequest::direction, "direction").default_value(Direction::Desc),
        m::field(&SearchIssuesRequest::summarize, "summarize").default_value(false),
        m::field(&SearchIssuesRequest::since, "since"),
        m::field(&SearchIssuesRequest::assignee, "assignee"));
};

const Json& sample_body() {
    static const Json body = Json::parse(R"({"owner": "octo", "repo": "hello-world", "query": "is:open crash",
        "labels": ["bug", "p1", "ui"], "per_page": 50, "page": 2, "direction": "asc", "summarize": true,
        "since": "2024-01-01", "assignee": {"login": "mona", "email": null}, "unknown": [1, 2, 3],
        "response_fields": ["items.title", "items.number"]})");
    return body;
}

void BM_ParseRequestModel(benchmark::State& state) {
    const Json& body = sample_body();
    for (auto _ : state) {
        m::ValidationContext context;
        SearchIssuesRequest request;
        m::parse_model(body, request, context);
        benchmark::DoNotOptimize(request);
    }
}
BENCHMARK(BM_ParseRequestModel);

void BM_ParseRequestModelWithErrors(benchmark::State& state) {
    const Json body = Json::parse(R"({"repo": 5, "per_page": 0, "direction": "up", "assignee": {}})");
    for (auto _ : state) {
        m::ValidationContext context;
        SearchIssuesRequest request;
        m::parse_model(body, request, context);
        benchmark::DoNotOptimize(context.error_count());
    }
}
BENCHMARK(BM_ParseRequestModelWithErrors);

void BM_ParseFromText(benchmark::State& state) {
    const std::string text = sample_body().dump();
    for (auto _ : state) {
        auto request = m::parse<SearchIssuesRequest>(Json::parse(text));
        benchmark::DoNotOptimize(request);
    }
}
BENCHMARK(BM_ParseFromText);

void BM_RuntimeModelValidate(benchmark::State& state) {
    const auto model = m::model_from_json_schema("Search_IssuesRequest", Json::parse(R"({"properties": {
        "owner": {"type": "string"}, "repo": {"type": "string"}, "query": {"type": "string"},
        "labels": {"type": "array", "items": {"type": "string"}}, "per_page": {"type": "integer", "default": 30},
        "page": {"type": "integer"}, "summarize": {"type": "boolean"},
        "assignee": {"type": "object", "properties": {"login": {"type": "string"}}}},
        "required": ["owner", "repo"]})"));
    const Json& body = sample_body();
    for (auto _ : state) {
        m::ValidationContext context;
        auto instance = m::DynamicModel::parse(model, body, context);
        benchmark::DoNotOptimize(instance);
    }
}
BENCHMARK(BM_RuntimeModelValidate);

void BM_ModelToJson(benchmark::State& state) {
    const auto request = m::parse<SearchIssuesRequest>(sample_body());
    for (auto _ : state) {
        Json plain = m::to_json(request);
        benchmark::DoNotOptimize(plain);
    }
}
BENCHMARK(BM_ModelToJson);

void BM_SchemaCached(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(&m::json_schema<SearchIssuesRequest>());
}
BENCHMARK(BM_SchemaCached);

void BM_SchemaBuild(benchmark::State& state) {
    const auto& info = m::model_info<SearchIssuesRequest>();
    for (auto _ : state) {
        Json schema = m::model_json_schema(info);
        benchmark::DoNotOptimize(schema);
    }
}
BENCHMARK(BM_SchemaBuild);

}  // namespace

BENCHMARK_MAIN();
