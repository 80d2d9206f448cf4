// A page of issues read straight from GitHub's text against the same page read as a tree:
// wherever the tape reader gives a page, it is the tree's page, records and meta; what it
// leaves (lax forms, refusals, GraphQL errors, texts the tape reads otherwise) is the
// tree's to read or refuse.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakes/github_graphql.hpp"
#include "gql_page_tape_cases.hpp"
#include "vesk_server_plugins/github/gql/issue_page_tape.hpp"

namespace github_issue_page_tape_test {
namespace {

using vesk_core::Json;
namespace gql = vesk_server_plugins::github::gql;
using vesk_test::FakeGithubGraphql;

constexpr std::int64_t kPerPage = 30;

Json page_answer(Json nodes) { return vesk_test::gql_page_tape::connection_answer("issues", std::move(nodes)); }

Json full_node() {
    Json node = FakeGithubGraphql::issue_node("acme", "api", 10);  // project items and a project
    node["parent"] = Json{{"number", 3}, {"url", "https://github.com/acme/api/issues/3"}};
    node["milestone"] = Json{{"id", "MI_1"},          {"number", 2},       {"title", "v2"},
                             {"description", nullptr}, {"closed", false},   {"state", "OPEN"},
                             {"createdAt", "2024-01-02T03:04:05Z"},       {"dueOn", "2024-06-01T00:00:00+02:00"}};
    node["closedByPullRequestsReferences"] =
        Json{{"nodes", Json::array({FakeGithubGraphql::pull_request_node("acme", "api", 4), nullptr})}};
    node["labels"]["nodes"].push_back(Json{{"id", "LA_x"}, {"name", "x"}, {"color", "fff"}, {"description", nullptr}});
    node["body"] = "caf\u00e9 \"quoted\"\n\ttab \\ slash";
    return node;
}

using Outcome = vesk_test::gql_page_tape::Outcome<gql::IssuePage>;
using vesk_test::gql_page_tape::answer_of;
using vesk_test::gql_page_tape::NodeCase;

Outcome read_both(const std::string& text) {
    return vesk_test::gql_page_tape::read_both<gql::IssuePage>(
        text, [](const auto& answer) { return gql::read_issue_page(answer, kPerPage); },
        [](Json data) { return gql::issue_page_of(std::move(data), kPerPage); });
}

void expect_tape_reads_as_tree(const std::string& text, const std::string& name) {
    SCOPED_TRACE(name);
    vesk_test::gql_page_tape::expect_same_page(read_both(text), &gql::IssuePage::issues);
}

void expect_left_to_the_tree(const std::string& text, const std::string& name) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(read_both(text).tape);
}

TEST(GithubIssuePageTape, ReadsEveryPageTheTreeReadsAlike) {
    std::vector<Json> fake_nodes;
    for (int number = 1; number <= 12; ++number) fake_nodes.push_back(FakeGithubGraphql::issue_node("acme", "api", number));
    fake_nodes.push_back(nullptr);
    fake_nodes.push_back(Json::object());
    expect_tape_reads_as_tree(page_answer(fake_nodes).dump(), "the fake's nodes and two empty ones");
    expect_tape_reads_as_tree(page_answer(Json::array({full_node()})).dump(), "every nested record");

    const std::vector<NodeCase> cases = {
        {"parent without members", [](Json& n) { n["parent"] = Json::object(); }},
        {"parent of another type", [](Json& n) { n["parent"] = 5; }},
        {"parent with nulls", [](Json& n) { n["parent"] = Json{{"number", nullptr}, {"url", nullptr}}; }},
        {"assignees of every empty kind",
         [](Json& n) {
             n["assignees"]["nodes"] = Json::array({Json{{"login", ""}}, nullptr, "x", Json{{"login", "mona"}}, 0});
         }},
        {"assignees null", [](Json& n) { n["assignees"] = nullptr; }},
        {"assignee nodes not a list", [](Json& n) { n["assignees"]["nodes"] = Json{{"login", "x"}}; }},
        {"author null", [](Json& n) { n["author"] = nullptr; }},
        {"author login empty", [](Json& n) { n["author"] = Json{{"login", ""}}; }},
        {"author login not a text", [](Json& n) { n["author"] = Json{{"login", 5}}; }},
        {"labels with only empty nodes", [](Json& n) { n["labels"]["nodes"] = Json::array({Json::object(), nullptr}); }},
        {"no labels member", [](Json& n) { n.erase("labels"); }},
        {"closed at empty", [](Json& n) { n["closedAt"] = ""; }},
        {"dates with offsets and fractions",
         [](Json& n) {
             n["createdAt"] = "2024-02-03T04:05:06.789+07:00";
             n["closedAt"] = "2024-02-03T04:05:06Z";
         }},
        {"repository null", [](Json& n) { n["repository"] = nullptr; }},
        {"milestone empty", [](Json& n) { n["milestone"] = Json::object(); }},
        {"members the reader does not know", [](Json& n) { n["reactions"] = Json{{"totalCount", 3}}; }},
        {"project connections missing",
         [](Json& n) {
             n.erase("projectItems");
             n.erase("projectsV2");
         }},
        {"the largest number", [](Json& n) { n["number"] = std::numeric_limits<std::int64_t>::max(); }},
        {"field values of every kind, and nodes without a field or a kind",
         [](Json& n) {
             n["projectItems"]["nodes"][0]["fieldValues"]["nodes"] = Json::array({
                 Json{{"text", "Note"}, {"field", {{"name", "Notes"}}}},
                 Json{{"number", 3}, {"field", {{"name", "Points"}}}},
                 Json{{"number", 2.5}, {"field", {{"name", "Weight"}}}},
                 Json{{"number", nullptr}, {"field", {{"name", "Unset"}}}},
                 Json{{"name", nullptr}, {"optionId", "x1"}, {"field", {{"name", "Status"}}}},
                 Json{{"date", ""}, {"field", {{"name", "Due"}}}},
                 Json{{"date", "2024-03-15T10:00:00-05:00"}, {"text", "both"}, {"field", {{"name", "Mixed"}}}},
                 Json{{"text", "no field"}},
                 Json{{"field", {{"name", "No kind"}}}},
                 "x",
             });
         }},
        {"project items only", [](Json& n) { n["projectsV2"]["nodes"] = Json::array({nullptr}); }},
        {"projects only", [](Json& n) { n["projectItems"] = nullptr; }},
        {"project connections empty",
         [](Json& n) {
             n["projectItems"]["nodes"] = Json::array();
             n["projectsV2"]["nodes"] = Json::array({Json::object()});
         }},
    };
    for (const auto& [name, change] : cases) {
        Json node = full_node();
        change(node);
        expect_tape_reads_as_tree(page_answer(Json::array({node})).dump(), name);
    }

    // A repeated key: the tree keeps its last value; so must the tape.
    std::string repeated = page_answer(Json::array({full_node()})).dump();
    const std::string title = "\"title\":\"Issue 10\"";
    repeated.replace(repeated.find(title), title.size(), "\"title\":\"first\"," + title + ",\"number\":\"x\",\"number\":10");
    expect_tape_reads_as_tree(repeated, "repeated keys");

    // What the connection holds besides its nodes goes to the meta.
    Json bare = page_answer(Json::array());
    bare["data"]["repository"]["issues"].erase("pageInfo");
    expect_tape_reads_as_tree(bare.dump(), "no page info and no nodes");
}

TEST(GithubIssuePageTape, LeavesLaxFormsRefusalsAndErrorsToTheTree) {
    const std::vector<NodeCase> cases = {
        {"number as a text (the tree reads it)", [](Json& n) { n["number"] = "10"; }},
        {"number as a double", [](Json& n) { n["number"] = 10.0; }},
        {"number past 64 signed bits", [](Json& n) { n["number"] = std::uint64_t(1) << 63; }},
        {"id not a text", [](Json& n) { n["id"] = 5; }},
        {"title missing", [](Json& n) { n.erase("title"); }},
        {"created at missing", [](Json& n) { n.erase("createdAt"); }},
        {"created at unreadable", [](Json& n) { n["createdAt"] = "yesterday"; }},
        {"closed at not a text", [](Json& n) { n["closedAt"] = 5; }},
        {"comment count missing", [](Json& n) { n["comments"] = nullptr; }},
        {"assignee login not a text", [](Json& n) { n["assignees"]["nodes"] = Json::array({Json{{"login", 5}}}); }},
        {"label flag null", [](Json& n) { n["labels"]["nodes"][0]["isDefault"] = nullptr; }},
        {"label flag as a text", [](Json& n) { n["labels"]["nodes"][0]["isDefault"] = "yes"; }},
        {"label without a name", [](Json& n) { n["labels"]["nodes"][0].erase("name"); }},
        {"repository owner missing", [](Json& n) { n["repository"].erase("owner"); }},
        {"milestone date unreadable", [](Json& n) { n["milestone"]["dueOn"] = "soon"; }},
        {"closing pull request unreadable", [](Json& n) { n["closedByPullRequestsReferences"]["nodes"][0].erase("url"); }},
        {"project item unreadable", [](Json& n) { n["projectItems"]["nodes"][0]["createdAt"] = 3; }},
        {"project item without its type", [](Json& n) { n["projectItems"]["nodes"][0].erase("type"); }},
        {"project number as a text", [](Json& n) { n["projectsV2"]["nodes"][0]["number"] = "1"; }},
        {"field number as a text",
         [](Json& n) {
             n["projectItems"]["nodes"][0]["fieldValues"]["nodes"] =
                 Json::array({Json{{"number", "3"}, {"field", {{"name", "Points"}}}}});
         }},
        {"field option not a text",
         [](Json& n) {
             n["projectItems"]["nodes"][0]["fieldValues"]["nodes"] =
                 Json::array({Json{{"name", "Done"}, {"optionId", 5}, {"field", {{"name", "Status"}}}}});
         }},
        {"node of another type", [](Json& n) { n = "I_1"; }},
    };
    for (const auto& [name, change] : cases) {
        Json node = full_node();
        change(node);
        expect_left_to_the_tree(page_answer(Json::array({node})).dump(), name);
    }

    Json errors = page_answer(Json::array({full_node()}));
    errors["errors"] = Json::array({Json{{"message", "Something went wrong"}}});
    expect_left_to_the_tree(errors.dump(), "GraphQL errors");
    errors["errors"] = Json::array();
    expect_left_to_the_tree(errors.dump(), "an empty list of errors");
    expect_left_to_the_tree(R"({"data":null})", "no data");
    expect_left_to_the_tree(R"({"data":{"repository":{"issues":null}}})", "no issues");
    expect_left_to_the_tree("[1]", "no object");
    expect_left_to_the_tree("{\"data\":", "cut short");
    std::string negative_zero = page_answer(Json::array({full_node()})).dump();
    negative_zero.replace(negative_zero.find("\"totalCount\":61"), 15, "\"totalCount\":-0");
    expect_left_to_the_tree(negative_zero, "-0, which the tape reads as 0");

    vesk_core::http_client::HttpResponse no_content = answer_of("");
    no_content.status = 204;
    EXPECT_FALSE(gql::read_issue_page(no_content, kPerPage));
}

// Each time GitHub may send reads as the tree reads it, or is left to the tree where the
// tree refuses it: the usual "...Z" form has a reader of its own.
TEST(GithubIssuePageTape, TimesReadAsTheTreeReadsThem) {
    for (const char* time :
         {"2024-03-04T09:59:00Z", "2024-12-31T23:59:59Z", "2024-02-29T00:00:00Z", "2000-02-29T12:00:00Z",
          "0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z", "2023-02-29T00:00:00Z", "1900-02-29T00:00:00Z",
          "2024-04-31T00:00:00Z", "2024-13-01T00:00:00Z", "2024-00-10T00:00:00Z", "2024-01-00T00:00:00Z",
          "2024-01-01T24:00:00Z", "2024-01-01T23:60:00Z", "2024-01-01T23:59:60Z", "0000-01-01T00:00:00Z",
          "2024-01-01T00:00:00z", "2024-01-01 00:00:00Z", "2024-01-01T00:00:00.5Z", "2024-01-0xT00:00:00Z",
          "2024-01-01T00:00:00+02:00", "2024-01-01T00:00:00", "2024-01-01", "20240101T000000Z",
          "2024-01-01T00:00:00+05:30:15"}) {
        Json node = full_node();
        node["createdAt"] = time;
        const Outcome outcome = read_both(page_answer(Json::array({node})).dump());
        SCOPED_TRACE(time);
        if (!outcome.tree) {
            EXPECT_FALSE(outcome.tape) << "the tree refuses: " << outcome.tree_error;
            continue;
        }
        ASSERT_TRUE(outcome.tape);
        EXPECT_EQ(outcome.tape->issues, outcome.tree->issues);
    }
}

TEST(GithubIssuePageTape, ATreeRefusalNamesTheMemberTheTapeLeft) {
    Json node = full_node();
    node["createdAt"] = "yesterday";
    const Outcome outcome = read_both(page_answer(Json::array({node})).dump());
    EXPECT_FALSE(outcome.tape);
    EXPECT_NE(outcome.tree_error.find("GQLIssue"), std::string::npos) << outcome.tree_error;
    EXPECT_NE(outcome.tree_error.find("created_at"), std::string::npos) << outcome.tree_error;
}

// The one-issue answer (data.repository.issue) by the same reader: the record or no record
// as the tree reads them, and the same answers left to the tree.
TEST(GithubIssuePageTape, OneIssueReadsAsTheTreeReadsIt) {
    using vesk_test::gql_page_tape::repository_answer;
    Json lax = full_node();
    lax["number"] = "10";
    Json unreadable = full_node();
    unreadable["createdAt"] = "yesterday";
    Json with_errors = Json::parse(repository_answer(Json{{"issue", full_node()}}));
    with_errors["errors"] = Json::array({Json{{"message", "Could not resolve to an Issue with the number of 999."}}});
    vesk_test::gql_page_tape::expect_one_record_reads<gql::GQLIssue>(
        {
            {"every nested record", repository_answer(Json{{"issue", full_node()}}), true},
            {"the fake's node", repository_answer(Json{{"issue", FakeGithubGraphql::issue_node("acme", "api", 3)}}),
             true},
            {"issue null", repository_answer(Json{{"issue", nullptr}}), true},
            {"issue empty", repository_answer(Json{{"issue", Json::object()}}), true},
            {"issue missing", repository_answer(Json::object()), true},
            {"a lax number", repository_answer(Json{{"issue", lax}}), false},
            {"an unreadable date", repository_answer(Json{{"issue", unreadable}}), false},
            {"an issue of another type", repository_answer(Json{{"issue", "I_1"}}), false},
            {"repository null", repository_answer(nullptr), false},
            {"GraphQL errors", with_errors.dump(), false},
            {"no data", R"({"data":null})", false},
        },
        gql::read_issue, gql::issue_of_answer);
    EXPECT_TRUE(*gql::read_issue(answer_of(repository_answer(Json{{"issue", full_node()}}))));
}

}  // namespace
}  // namespace github_issue_page_tape_test
