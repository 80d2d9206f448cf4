#pragma once
// What the tests of the GraphQL page readers share: an answer holding one connection of a
// repository, and a page read both ways, straight from the tape and as a tree. Wherever
// the tape gives a page it must be the tree's page; what it leaves is the tree's to read
// or refuse.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_test::gql_page_tape {

inline vesk_core::http_client::HttpResponse answer_of(std::string body) {
    vesk_core::http_client::HttpResponse response;
    response.status = 200;
    response.body = std::move(body);
    return response;
}

// data.repository.<connection> with `nodes`, a total and page info.
inline vesk_core::Json connection_answer(const std::string& connection, vesk_core::Json nodes) {
    using vesk_core::Json;
    const Json info = {{"hasNextPage", true}, {"hasPreviousPage", false}, {"startCursor", "Y3Vyc29yOjE="},
                       {"endCursor", "Y3Vyc29yOjMw"}};
    return Json{{"data",
                 {{"repository",
                   {{connection, {{"totalCount", 61}, {"nodes", std::move(nodes)}, {"pageInfo", info}}}}}}}};
}

template <class Page>
struct Outcome {
    std::optional<Page> tape;
    std::optional<Page> tree;
    std::string tree_error;
};

// `tape` reads the answer (nothing when it leaves it), `tree` its data as a tree.
template <class Page>
Outcome<Page> read_both(
    const std::string& text,
    const std::function<std::optional<Page>(const vesk_core::http_client::HttpResponse&)>& tape,
    const std::function<Page(vesk_core::Json)>& tree) {
    Outcome<Page> outcome;
    const auto answer = answer_of(text);
    outcome.tape = tape(answer);
    try {
        outcome.tree = tree(vesk_server_plugins::github::helper::gql_data_of(answer));
    } catch (const std::exception& error) {
        outcome.tree_error = error.what();
    }
    return outcome;
}

// The tape gave a page, and it is the tree's: its records and its meta.
template <class Page, class Records>
void expect_same_page(const Outcome<Page>& outcome, Records Page::*records) {
    ASSERT_TRUE(outcome.tape) << "the tape reader left the page to the tree"
                              << (outcome.tree ? "" : ", which refuses it: " + outcome.tree_error);
    ASSERT_TRUE(outcome.tree) << outcome.tree_error;
    EXPECT_EQ((*outcome.tape).*records, (*outcome.tree).*records);
    using vesk_server_plugins::handler::model::model_to_json;
    EXPECT_EQ(model_to_json(outcome.tape->meta), model_to_json(outcome.tree->meta));
}

// data.repository holding `repository` (a one-record answer's text).
inline std::string repository_answer(vesk_core::Json repository) {
    return vesk_core::Json{{"data", {{"repository", std::move(repository)}}}}.dump();
}

// A one-record answer, and whether the tape reads it (else it is the tree's to read).
struct OneRecordCase {
    const char* name;
    std::string text;
    bool tape_reads;
};

// Each answer read both ways: where the tape reads it, the tree reads the same record or
// the same absence of one.
template <class Record>
void expect_one_record_reads(
    const std::vector<OneRecordCase>& cases,
    const std::function<std::optional<std::optional<Record>>(const vesk_core::http_client::HttpResponse&)>& tape,
    const std::function<std::optional<Record>(vesk_core::Json)>& tree) {
    for (const auto& [name, text, tape_reads] : cases) {
        SCOPED_TRACE(name);
        const auto response = answer_of(text);
        const auto from_tape = tape(response);
        std::optional<std::optional<Record>> from_tree;
        std::string tree_error;
        try {
            from_tree = tree(vesk_server_plugins::github::helper::gql_data_of(response));
        } catch (const std::exception& error) {
            tree_error = error.what();
        }
        EXPECT_EQ(from_tape.has_value(), tape_reads);
        if (from_tape) {
            ASSERT_TRUE(from_tree) << tree_error;
            EXPECT_EQ(*from_tape, *from_tree);
        }
    }
    vesk_core::http_client::HttpResponse no_content = answer_of("");
    no_content.status = 204;
    EXPECT_FALSE(tape(no_content));
}

// A change made to a node before its page is read.
struct NodeCase {
    const char* name;
    std::function<void(vesk_core::Json&)> change;
};

}  // namespace vesk_test::gql_page_tape
