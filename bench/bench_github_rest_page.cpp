// Reading a page of GitHub's REST lists into records: 30 issues and 30 commits in
// GitHub's shapes, read as a tree (read_json_text, then each item's from_dict) and
// straight from the text's tape (entities::read_rest_page). The two give the same records
// (tests/vesk_server_plugins/github/test_github_rest_page_tape.cpp); the program checks
// that the tape reads the page before it measures.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "fakes/github_fake_resources.hpp"
#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/github/entities/rest_page_tape.hpp"

namespace {

using vesk_core::Json;
namespace entities = vesk_server_plugins::github::entities;

Json user(const std::string& login, int id) { return vesk_test::FakeGithubResources::full_user_example(login, id); }

// Issues are numbered 1 to 30, and the tape benchmark checks for exactly that count, so the loop
// bound and the check must change together.
std::string issue_page() {
    Json page = Json::array();
    for (int n = 1; n <= 30; ++n) page.push_back(vesk_test::FakeGithubResources::full_issue_example(n));
    return page.dump();
}

std::string commit_page() {
    Json page = Json::array();
    for (int n = 1; n <= 30; ++n) {
        // The prefix has 37 hex digits and 100 + n has three for every n from 1 to 30 (101 to
        // 130), so each SHA is distinct and has the usual 40 digits.
        Json commit = vesk_test::FakeGithubResources::commit_example(
            "6dcb09b5b57875f334f61aebed695e2e4193d" + std::to_string(100 + n), "Fix all the bugs, number " + std::to_string(n));
        // Both roles are set to full user objects, so each commit makes the readers go through two
        // complete nested users.
        commit["author"] = user("octocat", 1);
        commit["committer"] = user("octocat", 1);
        page.push_back(std::move(commit));
    }
    return page.dump();
}

template <class Record>
void read_as_tree(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // The parse sits inside the loop, so building and freeing the tree count towards the time,
        // as does making the records.
        const Json data = vesk_core::helpers::read_json_text(text);
        std::vector<Record> records;
        records.reserve(data.size());
        for (const auto& item : data) records.push_back(Record::from_dict(item));
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <class Record>
void read_from_tape(benchmark::State& state, const std::string& text) {
    // One untimed read checks both the return value and the count; the timed loop reads the same
    // text and can ignore the result.
    std::vector<Record> check;
    if (!entities::read_rest_page(text, check) || check.size() != 30) {
        std::cerr << "the tape did not read the page\n";
        // Exiting ends the whole program, so no figure is printed for a page that was not read.
        std::exit(1);
    }
    for (auto _ : state) {
        // A fresh vector each time keeps allocation and release in the measurement, as in the tree
        // version.
        std::vector<Record> records;
        entities::read_rest_page(text, records);
        benchmark::DoNotOptimize(records);
    }
    // The bytes are those of the JSON text, so tree and tape rates for one page compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The page is built before the call, outside the timed loop, and the temporary string lives until
// the call returns.
void BM_RestIssuePageTree(benchmark::State& state) { read_as_tree<entities::Issue>(state, issue_page()); }
BENCHMARK(BM_RestIssuePageTree)->Unit(benchmark::kMicrosecond);
void BM_RestIssuePageTape(benchmark::State& state) { read_from_tape<entities::Issue>(state, issue_page()); }
BENCHMARK(BM_RestIssuePageTape)->Unit(benchmark::kMicrosecond);
void BM_RestCommitPageTree(benchmark::State& state) { read_as_tree<entities::Commit>(state, commit_page()); }
BENCHMARK(BM_RestCommitPageTree)->Unit(benchmark::kMicrosecond);
void BM_RestCommitPageTape(benchmark::State& state) { read_from_tape<entities::Commit>(state, commit_page()); }
BENCHMARK(BM_RestCommitPageTape)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
