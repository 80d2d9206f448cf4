// Parsing request bodies: one JSON object of many small members, the body a hostile
// caller would send to make member lookups dominate, from 256 KiB to the 4 MiB a body may
// hold. The cost must grow with the size (Complexity reports the fit), and 4 MiB must
// parse in well under 100 ms. An array of the same values, which needs no member
// lookups, is the floor to compare with.
//
// Reading outside answers: a page of GitHub issue nodes read by Json::parse, by
// read_json_text (simdjson, then the tree built from its tape), by simdjson's DOM alone,
// and by nlohmann's SAX interface with a handler that builds nothing, the floor of any
// reader driven by nlohmann's lexer.
//
// Writing an MCP answer's text copy: the same page's compact text escaped as the inside of
// a JSON string, a quote every few bytes, as the tool answers hold.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/helpers/json_text_write.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http/json_body.hpp"
#include "vesk_core/http/server_settings.hpp"
#include "vesk_core/threading/call_budget.hpp"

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

// An ordinary body: a tool call of a few hundred bytes to a few KiB, parsed within a
// call's budget as a route's body is, where no step beyond the parse should show.
void BM_ParseOrdinaryBody(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    std::string body = R"({"owner":"octo","repo":"hello","state":"open","labels":[)";
    for (std::size_t i = 0; body.size() < bytes; ++i) body += (i ? ",\"" : "\"") + ("label-" + std::to_string(i)) + "\"";
    body += R"(],"per_page":30})";
    const auto call = std::make_shared<vesk_core::threading::CallBudget>();
    const vesk_core::threading::CallBudgetScope scope(call);
    for (auto _ : state) {
        auto value = vesk_core::http::parse_json_text(body, vesk_core::http::kDefaultMaxJsonDepth);
        benchmark::DoNotOptimize(value);
        vesk_core::threading::put_down_in_hand();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseOrdinaryBody)->Arg(400)->Arg(4096)->Unit(benchmark::kMicrosecond);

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

// A GraphQL answer of 30 issue nodes as GitHub writes them: camel-case keys, connections
// with their nodes, dates, bodies of a few hundred bytes.
std::string graphql_issue_page() {
    using vesk_core::Json;
    Json nodes = Json::array();
    for (int n = 1; n <= 30; ++n) {
        Json labels = Json::array();
        for (int l = 0; l < 3; ++l) {
            labels.push_back({{"id", "LA_kwDOAbCdEf8AAAABc" + std::to_string(l)}, {"name", "bug"}, {"color", "d73a4a"},
                              {"description", "Something isn't working"}, {"isDefault", l == 0}});
        }
        nodes.push_back({{"id", "I_kwDOAbCdEf5" + std::to_string(100000 + n)},
                         {"number", n},
                         {"url", "https://github.com/octo-org/hello/issues/" + std::to_string(n)},
                         {"assignees", {{"nodes", Json::array({{{"login", "octocat"}}})}}},
                         {"body", std::string(400, 'b') + " \"quoted\" caf\u00e9"},
                         {"state", "OPEN"},
                         {"closedAt", nullptr},
                         {"parent", nullptr},
                         {"author", {{"login", "hubot"}}},
                         {"createdAt", "2024-03-01T10:00:00Z"},
                         {"updatedAt", "2024-03-02T11:30:00Z"},
                         {"title", "Issue number " + std::to_string(n) + " of the page"},
                         {"comments", {{"totalCount", n % 7}}},
                         {"labels", {{"nodes", labels}}},
                         {"closedByPullRequestsReferences", {{"nodes", Json::array()}}},
                         {"milestone", nullptr},
                         {"projectItems", {{"nodes", Json::array()}}},
                         {"projectsV2", {{"nodes", Json::array()}}},
                         {"repository", {{"name", "hello"}, {"owner", {{"login", "octo-org"}}}}}});
    }
    Json page{{"data", {{"repository", {{"issues", {{"totalCount", 40}, {"nodes", nodes},
                                                     {"pageInfo", {{"hasNextPage", true}, {"endCursor", "Y3Vyc29yOjMw"}}}}}}}}}};
    return page.dump();
}

template <class Read>
void read_answer(benchmark::State& state, Read read) {
    const std::string answer = graphql_issue_page();
    for (auto _ : state) read(answer);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}

void BM_AnswerJsonParse(benchmark::State& state) {
    read_answer(state, [](const std::string& text) {
        auto value = vesk_core::Json::parse(text);
        benchmark::DoNotOptimize(value);
    });
}
BENCHMARK(BM_AnswerJsonParse)->Unit(benchmark::kMicrosecond);

void BM_AnswerReadJsonText(benchmark::State& state) {
    read_answer(state, [](const std::string& text) {
        auto value = vesk_core::helpers::read_json_text(text);
        benchmark::DoNotOptimize(value);
    });
}
BENCHMARK(BM_AnswerReadJsonText)->Unit(benchmark::kMicrosecond);

void BM_AnswerTextCopyEscaped(benchmark::State& state) {
    read_answer(state, [](const std::string& text) {
        std::string copy;
        vesk_core::helpers::append_json_text_escaped(copy, text);
        benchmark::DoNotOptimize(copy);
    });
}
BENCHMARK(BM_AnswerTextCopyEscaped)->Unit(benchmark::kMicrosecond);

void BM_AnswerSimdjsonDomOnly(benchmark::State& state) {
    simdjson::dom::parser parser;
    read_answer(state, [&parser](const std::string& text) {
        simdjson::dom::element root;
        if (parser.parse(text).get(root) != simdjson::SUCCESS) std::abort();
        benchmark::DoNotOptimize(root);
    });
}
BENCHMARK(BM_AnswerSimdjsonDomOnly)->Unit(benchmark::kMicrosecond);

// Every event accepted, nothing kept.
struct IgnoringSax : nlohmann::json_sax<vesk_core::Json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

void BM_AnswerNlohmannSaxNothingKept(benchmark::State& state) {
    read_answer(state, [](const std::string& text) {
        IgnoringSax sax;
        benchmark::DoNotOptimize(vesk_core::Json::sax_parse(text, &sax));
    });
}
BENCHMARK(BM_AnswerNlohmannSaxNothingKept)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
