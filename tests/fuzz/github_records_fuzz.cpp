// GitHub's answers read straight from their tape into records against the same answers read
// as trees, by every reader that has both roads: the GraphQL issue and pull request pages
// and single records, and the REST pages of issues, commits, collaborators and releases.
// Where the tape gives records they are the tree's, meta included; where it refuses, the
// tree refuses with the same error; what it leaves to the tree is the tree's alone.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/fuzz_targets.hpp"
#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/entities/rest_page_tape.hpp"
#include "vesk_server_plugins/github/gql/issue.hpp"
#include "vesk_server_plugins/github/gql/issue_page_tape.hpp"
#include "vesk_server_plugins/github/gql/pull_request.hpp"
#include "vesk_server_plugins/github/gql/pull_request_page_tape.hpp"
#include "vesk_server_plugins/github/gql/query_data.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"
#include "vesk_server_plugins/github/http/rest_call.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_fuzz {
namespace {

using vesk_core::Json;
using vesk_core::http_client::HttpResponse;
namespace gql = vesk_server_plugins::github::gql;
namespace entities = vesk_server_plugins::github::entities;
using vesk_server_plugins::handler::model::model_to_json;

// The page size the GraphQL pages are read for (their meta's total_page depends on it).
constexpr std::int64_t kFuzzedPerPage = 30;

// What one road made of the answer: a value, or the text of its refusal.
template <class T>
struct RoadResult {
    std::optional<T> value;
    std::string refusal;
};

template <class T, class Read>
RoadResult<T> run_road(Read read) {
    RoadResult<T> out;
    try {
        out.value.emplace(read());
    } catch (const std::exception& error) {
        out.refusal = error.what();
        if (out.refusal.empty()) out.refusal = "(an error without a text)";
    }
    return out;
}

// The tape's result (nothing: left to the tree) against the tree's. `same` compares two
// results, `described` shows one.
template <class T, class Same, class Described>
void expect_tape_as_tree(std::string_view reader, const RoadResult<std::optional<T>>& tape, const RoadResult<T>& tree,
                         Same same, Described described) {
    const std::string name(reader);
    if (!tape.value) {
        if (!tree.value && tree.refusal == tape.refusal) return;
        fail(name + ": the tape refuses what the tree " + (tree.value ? "reads" : "refuses otherwise"),
             "tape: " + tape.refusal + "\ntree: " + (tree.value ? described(*tree.value) : tree.refusal));
    }
    if (!*tape.value) return;  // left to the tree
    if (!tree.value) fail(name + ": the tape reads what the tree refuses", "tape: " + described(**tape.value) + "\ntree: " + tree.refusal);
    if (!same(**tape.value, *tree.value)) {
        fail(name + ": the tape reads otherwise than the tree",
             "tape: " + described(**tape.value) + "\ntree: " + described(*tree.value));
    }
}

template <class Record>
std::string records_json(const std::vector<std::optional<Record>>& records) {
    Json out = Json::array();
    for (const auto& record : records) out.push_back(record ? model_to_json(*record) : Json(nullptr));
    return out.dump();
}

template <class Page, class Records>
void check_gql_page(const HttpResponse& answer, std::string_view reader, Records Page::*records,
                    std::optional<Page> (*read_tape)(const HttpResponse&, std::int64_t),
                    Page (*read_tree)(Json, std::int64_t)) {
    const auto tape = run_road<std::optional<Page>>([&] { return read_tape(answer, kFuzzedPerPage); });
    const auto tree = run_road<Page>([&] { return read_tree(gql::gql_data_of(answer), kFuzzedPerPage); });
    expect_tape_as_tree<Page>(
        reader, tape, tree,
        [&](const Page& a, const Page& b) {
            return a.*records == b.*records && model_to_json(a.meta) == model_to_json(b.meta);
        },
        [&](const Page& page) { return records_json(page.*records) + " " + model_to_json(page.meta).dump(); });
}

template <class Record>
void check_gql_record(const HttpResponse& answer, std::string_view reader,
                      std::optional<std::optional<Record>> (*read_tape)(const HttpResponse&),
                      std::optional<Record> (*read_tree)(Json)) {
    const auto tape = run_road<std::optional<std::optional<Record>>>([&] { return read_tape(answer); });
    const auto tree = run_road<std::optional<Record>>([&] { return read_tree(gql::gql_data_of(answer)); });
    expect_tape_as_tree<std::optional<Record>>(
        reader, tape, tree, [](const auto& a, const auto& b) { return a == b; },
        [](const std::optional<Record>& record) { return record ? model_to_json(*record).dump() : std::string("none"); });
}

// A REST page's tree road as the list operation takes it: the answer's data, each item of a
// list read by the record's from_dict, no records from anything else.
template <class Record>
void check_rest_page(const HttpResponse& answer, std::string_view reader) {
    const auto tape = run_road<std::optional<std::vector<Record>>>([&]() -> std::optional<std::vector<Record>> {
        std::vector<Record> records;
        bool read = false;
        try {
            read = entities::read_rest_page(answer.body, records);
        } catch (const vesk_core::helpers::UnreadableJson& error) {
            vesk_server_plugins::github::http::raise_unreadable(answer, error);  // as the list operation answers it
        }
        if (read) return records;
        if (!records.empty()) fail(std::string(reader) + ": the tape leaves a page to the tree holding records");
        return std::nullopt;
    });
    const auto tree = run_road<std::vector<Record>>([&] {
        const Json data = vesk_server_plugins::github::http::rest_data_of(answer);
        std::vector<Record> records;
        if (data.is_array()) {
            for (const auto& item : data) records.push_back(Record::from_dict(item));
        }
        return records;
    });
    const auto dumped = [](const std::vector<Record>& records) {
        Json out = Json::array();
        for (const auto& record : records) out.push_back(model_to_json(record));
        return out.dump();
    };
    expect_tape_as_tree<std::vector<Record>>(
        reader, tape, tree, [&](const auto& a, const auto& b) { return dumped(a) == dumped(b); }, dumped);
}

}  // namespace

int github_records(const std::uint8_t* data, std::size_t size) {
    HttpResponse answer;
    answer.status = 200;
    answer.body.assign(reinterpret_cast<const char*>(data), size);
    check_gql_page(answer, "issue page", &gql::IssuePage::issues, gql::read_issue_page, gql::issue_page_of);
    check_gql_page(answer, "pull request page", &gql::PullRequestPage::pull_requests, gql::read_pull_request_page,
                   gql::pull_request_page_of);
    check_gql_record(answer, "issue", gql::read_issue, gql::issue_of_answer);
    check_gql_record(answer, "pull request", gql::read_pull_request, gql::pull_request_of_answer);
    check_rest_page<entities::Issue>(answer, "REST issues");
    check_rest_page<entities::Commit>(answer, "REST commits");
    check_rest_page<entities::Collaborator>(answer, "REST collaborators");
    check_rest_page<entities::Release>(answer, "REST releases");
    return 0;
}

}  // namespace vesk_fuzz
