// A page of pull requests read straight from GitHub's text against the same page read as
// a tree (gql_page_tape_cases.hpp). The parts a pull request shares with an issue (labels,
// project details, dates, the repository) are read by the same code as an issue's, whose
// cases are in test_github_issue_page_tape.cpp; these cover what is a pull request's own.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "fakes/github_graphql.hpp"
#include "gql_page_tape_cases.hpp"
#include "vesk_server_plugins/github/gql/pull_request_page_tape.hpp"

namespace github_pull_request_page_tape_test {
namespace {

using vesk_core::Json;
namespace gql = vesk_server_plugins::github::gql;
using vesk_test::FakeGithubGraphql;
using vesk_test::gql_page_tape::NodeCase;
using Outcome = vesk_test::gql_page_tape::Outcome<gql::PullRequestPage>;

// Both readers in read_both are given this one page size, so a difference between their pages
// cannot come from it.
constexpr std::int64_t kPerPage = 30;

Json page_answer(Json nodes) {
    return vesk_test::gql_page_tape::connection_answer("pullRequests", std::move(nodes));
}

// A merged pull request with every nested record: assignees, labels, the issues it closes
// (one of them with project details), a project item and a project.
Json full_node() {
    // The fake's pull request number 8 is the base; the lines below replace its nested lists and
    // bodies. The tests change one member of this node at a time, so a new nested record added
    // here is covered by each of their cases.
    Json node = FakeGithubGraphql::pull_request_node("acme", "api", 8);
    // One usable login beside an empty one and a null node, so both readers have to agree on
    // entries that name nobody as well as on the one that does.
    node["assignees"]["nodes"] = Json::array({Json{{"login", "mona"}}, Json{{"login", ""}}, nullptr});
    // The second label has a null description and no isDefault, which covers an optional member
    // that is null and one that is absent.
    node["labels"]["nodes"] = Json::array(
        {Json{{"id", "LA_1"}, {"name", "bug"}, {"color", "d73a4a"}, {"description", "Broken"}, {"isDefault", true}},
         Json{{"id", "LA_2"}, {"name", "x"}, {"color", "fff"}, {"description", nullptr}}});
    // A complete issue, a null node and an issue with little more than id, title and parent. The
    // complete one has to stay first: the case "closing issue without a title" erases the title of
    // nodes[0].
    node["closingIssuesReferences"]["nodes"] =
        Json::array({FakeGithubGraphql::issue_node("acme", "api", 3), nullptr,
                     Json{{"id", "I_5"}, {"title", "Five"}, {"parent", {{"number", 1}, {"url", "u"}}}}});
    node["projectItems"]["nodes"] = Json::array({FakeGithubGraphql::project_item_node(1, "Done")});
    node["projectsV2"]["nodes"] = Json::array({Json{
        {"id", "PVT_kwDOproject1"}, {"number", 1}, {"title", "Roadmap"}, {"url", "https://github.com/orgs/acme/projects/1"}}});
    // The quotes, newline, tab and backslash have to be escaped when the node is dumped, and the é
    // takes more than one byte. A reader that works on the text must undo the escapes to arrive at
    // the string the tree holds.
    node["body"] = "caf\u00e9 \"quoted\"\n\ttab \\ slash";
    node["bodyHTML"] = "<p>caf\u00e9 &quot;quoted&quot;</p>";
    return node;
}

// Runs both readers over the same text. The first lambda is generic because the type of the parsed
// answer is the helper's business; the second owns the data it gets and moves it on. The tests
// look at the outcome's tape, which is false when the text reader gave no page, and at tree_error,
// the tree reader's refusal.
Outcome read_both(const std::string& text) {
    return vesk_test::gql_page_tape::read_both<gql::PullRequestPage>(
        text, [](const auto& answer) { return gql::read_pull_request_page(answer, kPerPage); },
        [](Json data) { return gql::pull_request_page_of(std::move(data), kPerPage); });
}

// The trace puts the case's name into each failure reported inside the helper, which many cases
// share. The member pointer tells the helper which list of the page holds the records.
void expect_tape_reads_as_tree(const std::string& text, const std::string& name) {
    SCOPED_TRACE(name);
    vesk_test::gql_page_tape::expect_same_page(read_both(text), &gql::PullRequestPage::pull_requests);
}

TEST(GithubPullRequestPageTape, ReadsEveryPageTheTreeReadsAlike) {
    std::vector<Json> fake_nodes;
    // Eight different numbers in one page, so whatever the fake derives from the number varies
    // among the nodes.
    for (int number = 1; number <= 8; ++number) {
        fake_nodes.push_back(FakeGithubGraphql::pull_request_node("acme", "api", number));
    }
    // A null node and an empty object stand for no pull request. They sit at the end of a page
    // with real nodes, so the comparison also covers how such entries are placed in the list.
    fake_nodes.push_back(nullptr);
    fake_nodes.push_back(Json::object());
    expect_tape_reads_as_tree(page_answer(fake_nodes).dump(), "the fake's nodes and two empty ones");
    expect_tape_reads_as_tree(page_answer(Json::array({full_node()})).dump(), "every nested record");

    // Each case makes its change on a fresh full_node, so a failure points at the member named.
    // The forms here are ones both readers must read alike: null, absent, empty and unknown
    // members, and the upper limit of a 64-bit number.
    const std::vector<NodeCase> cases = {
        {"draft null", [](Json& n) { n["isDraft"] = nullptr; }},
        {"draft missing", [](Json& n) { n.erase("isDraft"); }},
        {"a draft", [](Json& n) { n["isDraft"] = true; }},
        {"open, not merged", [](Json& n) {
             // Two ways of having no date in one node: mergedAt is null and closedAt is an empty
             // text.
             n["closed"] = false;
             n["mergedAt"] = nullptr;
             n["closedAt"] = "";
         }},
        {"merged at with an offset", [](Json& n) { n["mergedAt"] = "2024-02-03T04:05:06.5-03:00"; }},
        {"assignees of empty logins only", [](Json& n) { n["assignees"]["nodes"] = Json::array({Json{{"login", ""}}}); }},
        {"assignees null", [](Json& n) { n["assignees"] = nullptr; }},
        {"no author", [](Json& n) { n["author"] = nullptr; }},
        {"closing issues only empty", [](Json& n) { n["closingIssuesReferences"]["nodes"] = Json::array({nullptr}); }},
        {"closing issues missing", [](Json& n) { n.erase("closingIssuesReferences"); }},
        {"labels missing", [](Json& n) { n.erase("labels"); }},
        {"repository empty", [](Json& n) { n["repository"] = Json::object(); }},
        {"members the reader does not know", [](Json& n) { n["reviewDecision"] = "APPROVED"; }},
        {"the largest number", [](Json& n) { n["number"] = std::numeric_limits<std::int64_t>::max(); }},
    };
    // The node is rebuilt for each case because the change works on it in place; a shared node
    // would carry one case's change into the next.
    for (const auto& [name, change] : cases) {
        Json node = full_node();
        change(node);
        expect_tape_reads_as_tree(page_answer(Json::array({node})).dump(), name);
    }
}

TEST(GithubPullRequestPageTape, LeavesLaxFormsRefusalsAndErrorsToTheTree) {
    // Near neighbours of the forms compared above: isDraft as null belongs there, isDraft as 0
    // belongs here. The rest are values of another type, required members that are absent and a
    // date that cannot be read.
    const std::vector<NodeCase> cases = {
        {"closed null", [](Json& n) { n["closed"] = nullptr; }},
        {"closed as a text", [](Json& n) { n["closed"] = "true"; }},
        {"draft as a number", [](Json& n) { n["isDraft"] = 0; }},
        {"number as a text", [](Json& n) { n["number"] = "8"; }},
        {"HTML body missing", [](Json& n) { n.erase("bodyHTML"); }},
        {"text body not a text", [](Json& n) { n["bodyText"] = Json::array(); }},
        {"updated at missing", [](Json& n) { n.erase("updatedAt"); }},
        {"merged at unreadable", [](Json& n) { n["mergedAt"] = "soon"; }},
        {"comment count missing", [](Json& n) { n["comments"] = Json::object(); }},
        {"closing issue without a title", [](Json& n) { n["closingIssuesReferences"]["nodes"][0].erase("title"); }},
        {"repository name not a text", [](Json& n) { n["repository"]["name"] = 1; }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        Json node = full_node();
        change(node);
        const Outcome outcome = read_both(page_answer(Json::array({node})).dump());
        // The check is that the text reader gives no page. Whether the tree then reads the node or
        // refuses it is not asserted, since this list holds both lax forms and refusals.
        EXPECT_FALSE(outcome.tape);
    }
    // The page itself is the one compared in the test above, so the added errors member is what
    // makes the text reader step back, although data is complete.
    Json errors = page_answer(Json::array({full_node()}));
    errors["errors"] = Json::array({Json{{"message", "Something went wrong"}}});
    EXPECT_FALSE(read_both(errors.dump()).tape) << "GraphQL errors";
    EXPECT_FALSE(read_both(R"({"data":{"repository":{"pullRequests":null}}})").tape) << "no pull requests";
    // Cutting ten characters takes away the opening brace and the start of the first keys, so the
    // text no longer begins as a JSON value.
    EXPECT_FALSE(read_both(page_answer(Json::array()).dump().substr(10)).tape) << "not JSON";
}

TEST(GithubPullRequestPageTape, ATreeRefusalNamesTheRecordAndTheMember) {
    Json node = full_node();
    node["createdAt"] = "yesterday";
    const Outcome outcome = read_both(page_answer(Json::array({node})).dump());
    EXPECT_FALSE(outcome.tape);
    // The error names the record's own member, created_at, and not GitHub's createdAt. Both checks
    // search for a part of the message, so a record whose name merely starts with GQLPullRequest,
    // such as GQLPullRequestSimple, matches too.
    EXPECT_NE(outcome.tree_error.find("GQLPullRequest"), std::string::npos) << outcome.tree_error;
    EXPECT_NE(outcome.tree_error.find("created_at"), std::string::npos) << outcome.tree_error;
}

// The one-pull-request answer (data.repository.pullRequest) by the same reader.
TEST(GithubPullRequestPageTape, OnePullRequestReadsAsTheTreeReadsIt) {
    using vesk_test::gql_page_tape::repository_answer;
    Json draft_as_number = full_node();
    draft_as_number["isDraft"] = 0;
    // repository_answer gives text, so it is parsed to add the errors member and dumped again in
    // the table below.
    Json with_errors = Json::parse(repository_answer(Json{{"pullRequest", full_node()}}));
    with_errors["errors"] = Json::array({Json{{"message", "Could not resolve to a PullRequest."}}});
    // The flag in each row tells whether the text reader is expected to settle the answer itself.
    // A null, empty or missing pull request counts as settled, since it plainly means no record; a
    // lax member, a repository of the wrong type and GraphQL errors are left to the tree.
    vesk_test::gql_page_tape::expect_one_record_reads<gql::GQLPullRequest>(
        {
            {"every nested record", repository_answer(Json{{"pullRequest", full_node()}}), true},
            {"the fake's node",
             repository_answer(Json{{"pullRequest", FakeGithubGraphql::pull_request_node("acme", "api", 2)}}), true},
            {"pull request null", repository_answer(Json{{"pullRequest", nullptr}}), true},
            {"pull request empty", repository_answer(Json{{"pullRequest", Json::object()}}), true},
            {"pull request missing", repository_answer(Json::object()), true},
            {"draft as a number", repository_answer(Json{{"pullRequest", draft_as_number}}), false},
            {"repository not an object", repository_answer(Json::array()), false},
            {"GraphQL errors", with_errors.dump(), false},
        },
        gql::read_pull_request, gql::pull_request_of_answer);
}

}  // namespace
}  // namespace github_pull_request_page_tape_test
