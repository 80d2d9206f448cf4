// Reading a page of GitHub's GraphQL lists into records: 30 issues and 30 pull requests in
// the shapes of the fake GitHub's nodes, with labels and assignees, and one such issue
// alone (the one-issue query's answer), read as a tree (gql_data_of, then the mappings and
// records) and straight from the text's tape (read_issue_page, read_pull_request_page,
// read_issue). The two give the same records
// (tests/vesk_server_plugins/github/test_github_*_page_tape.cpp); the program checks that
// the tape reads each page before it measures.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "fakes/github_graphql.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/gql/issue_page_tape.hpp"
#include "vesk_server_plugins/github/gql/pull_request_page_tape.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"

namespace {

using vesk_core::Json;
namespace gql = vesk_server_plugins::github::gql;
using vesk_test::FakeGithubGraphql;

// Both the number of nodes in a page and the page size handed to the readers, so the two always
// agree.
constexpr std::int64_t kPerPage = 30;

// Works on its own copy of the node and replaces whatever people and labels it had. The second
// label has a null description and no "isDefault", so the readers also meet a null and an absent
// field.
Json with_people_and_labels(Json node) {
    node["assignees"]["nodes"] = Json::array({Json{{"login", "mona"}}, Json{{"login", "hubot"}}});
    node["labels"]["nodes"] = Json::array(
        {Json{{"id", "LA_1"}, {"name", "bug"}, {"color", "d73a4a"}, {"description", "Broken"}, {"isDefault", true}},
         Json{{"id", "LA_2"}, {"name", "docs"}, {"color", "0075ca"}, {"description", nullptr}}});
    return node;
}

// `connection` is the key under "repository" and has to fit the kind of node chosen by
// `pull_requests`, as the two callers below pair them.
vesk_core::http_client::HttpResponse page_answer(const std::string& connection, bool pull_requests) {
    Json nodes = Json::array();
    for (int n = 1; n <= kPerPage; ++n) {
        nodes.push_back(with_people_and_labels(pull_requests ? FakeGithubGraphql::pull_request_node("acme", "api", n)
                                                             : FakeGithubGraphql::issue_node("acme", "api", n)));
    }
    // The first of three pages: 30 of 90 nodes, so there is a next page and no previous one.
    const Json info = {{"hasNextPage", true}, {"hasPreviousPage", false}, {"startCursor", "Y3Vyc29yOjE="},
                       {"endCursor", "Y3Vyc29yOjMw"}};
    vesk_core::http_client::HttpResponse response;
    response.status = 200;
    response.body =
        Json{{"data", {{"repository", {{connection, {{"totalCount", 90}, {"nodes", nodes}, {"pageInfo", info}}}}}}}}
            .dump();
    return response;
}

// Built on first use and kept for the whole run, so both readers get the very same text and making
// it is never timed.
const vesk_core::http_client::HttpResponse& issues() {
    static const auto answer = page_answer("issues", false);
    return answer;
}
const vesk_core::http_client::HttpResponse& pull_requests() {
    static const auto answer = page_answer("pullRequests", true);
    return answer;
}

const vesk_core::http_client::HttpResponse& one_issue() {
    // The lambda runs once, on the first call, and gives the static its value in one step.
    static const auto answer = [] {
        vesk_core::http_client::HttpResponse response;
        response.status = 200;
        const Json issue = with_people_and_labels(FakeGithubGraphql::issue_node("acme", "api", 7));
        response.body = Json{{"data", {{"repository", {{"issue", issue}}}}}}.dump();
        return response;
    }();
    return answer;
}

// Reads `answer` with `read` on every turn, reporting the text's bytes per second.
template <class Read>
void read_page(benchmark::State& state, const vesk_core::http_client::HttpResponse& answer, Read read) {
    // The records are destroyed at the end of each turn, so the time includes freeing them.
    for (auto _ : state) {
        auto page = read(answer);
        benchmark::DoNotOptimize(page);
    }
    // The size of one text times the turns, which makes a page and a single issue comparable per
    // byte.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.body.size()));
}

// Parses the whole answer into a tree first and then maps that tree to records; both steps are
// timed.
gql::IssuePage issue_tree(const vesk_core::http_client::HttpResponse& answer) {
    return gql::issue_page_of(vesk_server_plugins::github::helper::gql_data_of(answer), kPerPage);
}
gql::PullRequestPage pull_request_tree(const vesk_core::http_client::HttpResponse& answer) {
    return gql::pull_request_page_of(vesk_server_plugins::github::helper::gql_data_of(answer), kPerPage);
}
// An empty result means the tape did not read the page, which main checks for before measuring.
std::optional<gql::IssuePage> issue_tape(const vesk_core::http_client::HttpResponse& answer) {
    return gql::read_issue_page(answer, kPerPage);
}
std::optional<gql::PullRequestPage> pull_request_tape(const vesk_core::http_client::HttpResponse& answer) {
    return gql::read_pull_request_page(answer, kPerPage);
}

std::optional<gql::GQLIssue> one_issue_tree(const vesk_core::http_client::HttpResponse& answer) {
    return gql::issue_of_answer(vesk_server_plugins::github::helper::gql_data_of(answer));
}
// The outer optional tells whether the tape read the answer, the inner one whether an issue came
// out of it. main requires both.
std::optional<std::optional<gql::GQLIssue>> one_issue_tape(const vesk_core::http_client::HttpResponse& answer) {
    return gql::read_issue(answer);
}

// Each Tree and Tape pair reads the same stored answer, so the two differ only in the reader.
void BM_IssuePageTree(benchmark::State& state) { read_page(state, issues(), issue_tree); }
BENCHMARK(BM_IssuePageTree);
void BM_IssuePageTape(benchmark::State& state) { read_page(state, issues(), issue_tape); }
BENCHMARK(BM_IssuePageTape);
void BM_PullRequestPageTree(benchmark::State& state) { read_page(state, pull_requests(), pull_request_tree); }
BENCHMARK(BM_PullRequestPageTree);
void BM_PullRequestPageTape(benchmark::State& state) { read_page(state, pull_requests(), pull_request_tape); }
BENCHMARK(BM_PullRequestPageTape);
void BM_OneIssueTree(benchmark::State& state) { read_page(state, one_issue(), one_issue_tree); }
BENCHMARK(BM_OneIssueTree);
void BM_OneIssueTape(benchmark::State& state) { read_page(state, one_issue(), one_issue_tape); }
BENCHMARK(BM_OneIssueTape);

}  // namespace

// Takes the place of BENCHMARK_MAIN to put a check in front. A tape reader that gave up would
// return early with an empty optional, and its time would pass for a fast read, so the program
// stops with a failure before any benchmark runs.
int main(int argc, char** argv) {
    const auto one = one_issue_tape(one_issue());
    if (!issue_tape(issues()) || !pull_request_tape(pull_requests()) || !one || !*one) {
        std::cerr << "the tape left a benchmark page to the tree\n";
        return EXIT_FAILURE;
    }
    // Lets the library take its own flags out of the arguments before the benchmarks are chosen
    // and run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
