// The GitHub GraphQL queries against the fake GitHub: the variables a list sends, the
// sweep's pages, and the contributions collector's single first query and cache; then
// the same operations against seeded repositories, boards and contributions, paged by
// what the queries send.
#include <gtest/gtest.h>

#include "fakes/github_server.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/github/gql/contributions.hpp"
#include "vesk_server_plugins/github/gql/issue.hpp"
#include "vesk_server_plugins/github/gql/project.hpp"
#include "vesk_server_plugins/github/gql/pull_request.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"
#include "vesk_server_plugins/github/requests/pull_requests.hpp"

namespace github_queries_test {
namespace {

using vesk_core::Json;
namespace gql = vesk_server_plugins::github::gql;
namespace requests = vesk_server_plugins::github::requests;

// Each test gets its own fake GitHub, a configuration pointing at it and a credential the fake has
// issued. A test either scripts the answers to /graphql or seeds the fake's data, runs an
// operation, and then reads from the recorded requests what was sent.
class GithubQueries : public ::testing::Test {
protected:
    GithubQueries() : token(github.issue_token("octocat")), credential(token) {
        // The overrides must be in the configuration before from_config reads it. That is why
        // addresses is filled in the constructor's body and not in the initialiser list.
        for (const auto& [key, value] : github.settings()) config.set_override(key, value);
        addresses = vesk_server_plugins::github::http::GithubAddresses::from_config(config);
    }
    // Returns the parsed bodies in the order the requests came, so an index is the position of a
    // request. Requests from before the last clear_requests are not among them.
    std::vector<Json> graphql_bodies() const {
        std::vector<Json> out;
        for (const auto& request : github.requests_to("/graphql")) out.push_back(Json::parse(request.body));
        return out;
    }
    // The order of these members matters, since C++ initialises them in the order they are
    // declared: token is issued by github, and credential is built from token. Moving either above
    // what it needs would read an object that does not exist yet.
    vesk_test::FakeGithubServer github;
    vesk_core::ConfigService config;
    vesk_server_plugins::github::http::GithubAddresses addresses;
    std::string token;
    vesk_server_plugins::auth::BearerTokenAuthentication credential;
};

TEST_F(GithubQueries, TheIssueListSendsItsDefaultsAndRefusesAnUnknownOrderBeforeAnyRequest) {
    requests::GQLListIssuesRequest params;
    params.owner = "acme";
    params.repo = "api";
    // With owner and repo alone, the order falls back to UPDATED_AT, newest first, and filterBy is
    // sent as an explicit null. There is no cursor variable at all, which the comparison of the
    // whole object checks.
    EXPECT_EQ(gql::list_issues_variables(params, 30),
              (Json{{"owner", "acme"}, {"repo", "api"}, {"orderBy", Json{{"field", "UPDATED_AT"}, {"direction", "DESC"}}},
                    {"filterBy", nullptr}, {"first", 30}}));
    params.filter_by = gql::GQLIssueFilter{};
    params.filter_by->created_by = "u1";
    params.filter_by->milestone_number = "3";
    params.filter_by->states = std::vector{gql::GQLIssueState::OPEN};
    // from_last turns the direction round: the cursor is then sent as before, and first is left
    // out.
    params.from_last = true;
    params.cursor = "c";
    const Json variables = gql::list_issues_variables(params, 30);
    // Just the filter members that were set are sent, under GitHub's camel-case names. The
    // milestone number stays a text.
    EXPECT_EQ(variables["filterBy"], (Json{{"createdBy", "u1"}, {"milestoneNumber", "3"}, {"states", {"OPEN"}}}));
    EXPECT_EQ(variables["before"], "c");
    EXPECT_FALSE(variables.contains("first"));
    // The order stays a GQLIssueOrderBy from the body on: an unknown one is the body's fault.
    requests::GQLListIssuesRequest unknown_order;
    vesk_server_plugins::handler::model::ValidationContext context;
    vesk_server_plugins::handler::model::parse_model(Json{{"owner", "acme"}, {"repo", "api"}, {"order_by", "NAME"}},
                                                     unknown_order, context);
    // Parsing gathers the fault in the context and does not throw, so the test asks the context.
    EXPECT_TRUE(context.has_errors());
    EXPECT_TRUE(github.requests_to("/graphql").empty());
}

// Builds one page of the sweep. Node i carries the number from + i, so across pages that follow on
// from each other a record's number equals its index. The very first node, number 0, is null
// instead, which lets the test see whether a null shifts the records after it.
Json details_page(int from, int count, bool has_next, const std::string& end) {
    Json nodes = Json::array();
    for (int i = 0; i < count; ++i) nodes.push_back(i == 0 && from == 0 ? Json(nullptr) : Json{{"number", from + i}});
    return Json{{"data", Json{{"repository", Json{{"issues", Json{{"nodes", nodes},
                                                                   {"pageInfo", Json{{"hasNextPage", has_next},
                                                                                     {"endCursor", end}}}}}}}}}};
}

TEST_F(GithubQueries, TheSweepReadsAHundredAPageUntilTheLastAndStopsOnARepeatedCursor) {
    // Three scripted answers, used in this order: 100, 100 and 50 nodes make the 250 records. The
    // last has a cursor too, so it must be hasNextPage that ends the sweep.
    github.script("POST", "/graphql", 200, details_page(0, 100, true, "c1").dump());
    github.script("POST", "/graphql", 200, details_page(100, 100, true, "c2").dump());
    github.script("POST", "/graphql", 200, details_page(200, 50, false, "c3").dump());
    const auto details = gql::gql_get_all_issues_project_details(credential, addresses, "acme", "api");
    ASSERT_EQ(details.size(), 250u);
    EXPECT_FALSE(details[0]);  // a null node keeps its place
    EXPECT_EQ(details[249]->number, 249);
    const auto bodies = graphql_bodies();
    ASSERT_EQ(bodies.size(), 3u);
    // The whole object is compared, so the first request is shown to carry no after variable. The
    // third request then continues from c2, the end cursor of the second answer.
    EXPECT_EQ(bodies[0]["variables"], (Json{{"owner", "acme"}, {"repo", "api"}, {"first", 100}}));
    EXPECT_EQ(bodies[2]["variables"]["after"], "c2");

    github.clear_requests();
    // The same answer is served twice, claiming a next page under the same cursor both times. The
    // second answer repeats the cursor just used, so the sweep ends with two requests and two
    // records where trusting hasNextPage alone would keep asking. Starting at 1 avoids the null
    // node.
    github.script("POST", "/graphql", 200, details_page(1, 1, true, "same").dump(), {}, 2);
    EXPECT_EQ(gql::gql_get_all_issues_project_details(credential, addresses, "acme", "api").size(), 2u);
    EXPECT_EQ(github.requests_to("/graphql").size(), 2u);
}

TEST_F(GithubQueries, ContributionsAskOnceForTheMissingKindsAndThenComeFromTheCache) {
    const auto cache = vesk_core::cache::CacheService::in_memory();
    const Json repo{{"owner", Json{{"login", "acme"}}}, {"name", "api"}};
    // The first answer announces a further page behind e1, which makes the collector send a second
    // request for this repository.
    github.script("POST", "/graphql", 200,
                  Json{{"data", Json{{"user", Json{{"contributionsCollection",
                                                    Json{{"issueContributionsByRepository",
                                                          Json::array({Json{{"repository", repo},
                                                                            {"contributions",
                                                                             Json{{"totalCount", 1},
                                                                                  {"pageInfo", Json{{"hasNextPage", true}, {"endCursor", "e1"}}},
                                                                                  {"nodes", Json::array({Json{{"issue", Json{{"number", 1}, {"stateReason", "DUPLICATE"}}}}})}}}}})}}}}}}}}
                      .dump());
    // The later page lists no element for the repository: it is the last.
    github.script("POST", "/graphql", 200,
                  Json{{"data", Json{{"user", Json{{"contributionsCollection",
                                                    Json{{"issueContributionsByRepository", Json::array()}}}}}}}}.dump());
    const auto first = gql::get_user_contributions(credential, *cache, addresses, "dev", "2024-01-01",
                                                   "2024-01-31T00:00:00Z", {gql::FragmentTypes::ISSUE});
    EXPECT_EQ(first["issue"][0]["additional_data"][0]["state_reason"], "DUPLICATE");
    const auto bodies = graphql_bodies();
    ASSERT_EQ(bodies.size(), 2u);
    // GitHub reports the reason DUPLICATE when the query asks for it with this argument; without
    // it the value checked above would not arrive.
    EXPECT_NE(bodies[0]["query"].get<std::string>().find("stateReason(enableDuplicate: true)"), std::string::npos);
    // A bare day is sent as midnight UTC of that day.
    EXPECT_EQ(bodies[0]["variables"]["from"], "2024-01-01T00:00:00Z");

    github.clear_requests();
    // The same range written the other way round: now the start has a time and the end is a bare
    // day. The result still comes from the cache, so the dates are brought to one form before they
    // become part of the key.
    EXPECT_EQ(gql::get_user_contributions(credential, *cache, addresses, "dev", "2024-01-01T00:00:00Z",
                                          "2024-01-31", {gql::FragmentTypes::ISSUE}),
              first);
    EXPECT_TRUE(github.requests_to("/graphql").empty());
    // Another token reads its own entry.
    vesk_server_plugins::auth::BearerTokenAuthentication other(github.issue_token("hubot"));
    EXPECT_THROW(gql::get_user_contributions(other, *cache, addresses, "dev", "2024-01-01", "2024-01-31",
                                             {gql::FragmentTypes::ISSUE}),
                 std::exception);
    // The exception above shows that the first token's result was not handed out, and this one
    // request shows that GitHub was asked instead.
    EXPECT_EQ(github.requests_to("/graphql").size(), 1u);
    // A date that cannot be read is the caller's error and has its own type, unlike the failures
    // of GitHub's answers.
    EXPECT_THROW(gql::get_user_contributions(credential, *cache, addresses, "dev", "someday", "2024-01-31",
                                             {gql::FragmentTypes::ISSUE}),
                 vesk_core::ValueError);
}

TEST_F(GithubQueries, SweepsReadSeededRepositoriesAHundredAPage) {
    github.graphql().add_issues("acme", "api", 250);
    const auto issues = gql::gql_get_all_issues_project_details(credential, addresses, "acme", "api");
    ASSERT_EQ(issues.size(), 250u);
    // 250 issues at 100 a page: 100, 100 and 50.
    EXPECT_EQ(github.requests_to("/graphql").size(), 3u);
    for (const auto& issue : issues) {
        ASSERT_TRUE(issue);
        // Only issues on a board carry project details; the rest have none at all.
        EXPECT_EQ(issue->project_details.has_value(), issue->number % 5 == 0) << issue->number;
    }
    // Index 9 is issue 10, a multiple of five, so it is one of those with project details; reading
    // through the optional would be invalid for issue 9.
    EXPECT_EQ(issues[9]->project_details->projects[0].title, "Roadmap");
    EXPECT_EQ(issues[9]->project_details->project_items[0].created_at.zone, "+00:00");

    github.clear_requests();
    github.graphql().add_pull_requests("acme", "api", 100);
    EXPECT_EQ(gql::gql_get_all_pull_request_project_details(credential, addresses, "acme", "api").size(), 100u);
    EXPECT_EQ(github.requests_to("/graphql").size(), 1u);  // hasNextPage false after exactly one full page

    // A repository the fake does not hold is an error and not an empty list, so a caller can tell
    // it from one without issues.
    EXPECT_THROW(gql::gql_get_all_issues_project_details(credential, addresses, "acme", "nothing"), std::exception);
}

TEST_F(GithubQueries, ListPagesFollowTheirCursorsBothWays) {
    github.graphql().add_issues("acme", "api", 70);
    requests::GQLListIssuesRequest params;
    params.owner = "acme";
    params.repo = "api";
    // The per-page value drives the numbers below. Of 70 issues 23 are closed, which leaves 47
    // open, and 47 at 20 a page gives three pages.
    params.per_page = 20;
    params.order_by = gql::GQLIssueOrderBy::CREATED_AT;
    params.direction = gql::GQLDirection::ASC;
    params.filter_by = gql::GQLIssueFilter{};
    params.filter_by->states = std::vector{gql::GQLIssueState::OPEN};
    const auto [first, meta] = gql::gql_list_issues(credential, addresses, params);
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(meta.total, 47);  // every third of 70 is closed
    EXPECT_EQ(meta.total_page, 3);
    EXPECT_TRUE(meta.has_next);
    EXPECT_EQ(first[0]->number, 1);
    // Number 3 is closed and filtered out, so the third open issue is 4.
    EXPECT_EQ(first[2]->number, 4);

    params.cursor = meta.forwards_cursor;
    const auto [second, second_meta] = gql::gql_list_issues(credential, addresses, params);
    // The open numbers come in pairs between the multiples of three. Ten pairs fill the page, and
    // the tenth is 28 and 29. Number 30 is closed, so the next page starts at 31 with nothing lost
    // or repeated at the seam.
    EXPECT_EQ(first.back()->number, 29);
    EXPECT_EQ(second[0]->number, 31);
    EXPECT_TRUE(second_meta.has_prev);

    // The cursor has to be cleared before reading from the end. Left in place it would be sent as
    // before and give the page preceding it, not the last one.
    params.cursor = std::nullopt;
    params.from_last = true;
    const auto [last, last_meta] = gql::gql_list_issues(credential, addresses, params);
    // Reading from the end picks the last page but keeps the ascending order, so the highest
    // number is still at the back.
    EXPECT_EQ(last.back()->number, 70);
    EXPECT_FALSE(last_meta.has_next);

    // Issue 10 is chosen because the seeded issues that are multiples of five are on a board; the
    // project details below are read without a check.
    const auto one = gql::gql_get_issue(credential, addresses, "acme", "api", 10);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->labels->at(0).name, "bug");
    EXPECT_EQ(one->project_details->project_items[0].field_values.size(), 2u);
    EXPECT_THROW(gql::gql_get_issue(credential, addresses, "acme", "api", 999), std::exception);

    github.graphql().add_pull_requests("acme", "api", 9);
    requests::GQLListPullRequestsRequest pulls;
    pulls.owner = "acme";
    pulls.repo = "api";
    pulls.states = std::vector{gql::GQLPullRequestState::MERGED};
    const auto [merged, merged_meta] = gql::gql_list_pull_requests(credential, addresses, pulls);
    EXPECT_EQ(merged_meta.total, 4);
    EXPECT_EQ(merged[0]->number, 8);  // newest update first by default
    EXPECT_EQ(gql::gql_get_pull_request(credential, addresses, "acme", "api", 3)->state, "OPEN");
}

TEST_F(GithubQueries, TheProjectListPagesByItsInlineCursor) {
    // Five projects at two a page give {1, 2}, {3, 4} and {5}. The organisation is the sole
    // variable sent; page size and cursor are written into the query's text, so the query is made
    // anew for each page.
    for (int number = 1; number <= 5; ++number) {
        github.graphql().add_project("acme", vesk_test::FakeGithubGraphql::project_node("acme", number));
    }
    std::optional<std::string> cursor;
    std::vector<std::int64_t> numbers;
    for (int page = 0; page < 3; ++page) {
        const Json data = vesk_server_plugins::github::helper::query_github_gql(
            credential, gql::get_project_list_query(2, cursor, false), Json{{"org", "acme"}}, addresses);
        // The page size is passed again because the answer holds just the total count: five
        // projects at two a page make total_page 3.
        const auto response = gql::GQLProjectListResponse::from_dict(data, 2);
        for (const auto& project : response.data) numbers.push_back(project.number);
        EXPECT_EQ(response.meta.total_page, 3);
        EXPECT_EQ(response.meta.has_next, page < 2);
        cursor = response.meta.forwards_cursor;
    }
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    // A cursor holding quotes stays one string argument: GitHub reads it and finds nothing after it.
    const Json odd = vesk_server_plugins::github::helper::query_github_gql(
        credential, gql::get_project_list_query(2, std::string(R"(x\", after: \")"), false), Json{{"org", "acme"}},
        addresses);
    // The cursor has a backslash in front of each quote, so escaping the quotes alone would leave
    // them closing the string. The total count does not depend on the cursor, and getting it back
    // shows that the query was still well formed.
    EXPECT_EQ(odd["organization"]["projectsV2"]["totalCount"], 5);
}

TEST_F(GithubQueries, ContributionsPageEachRepositoryToItsEnd) {
    const auto cache = vesk_core::cache::CacheService::in_memory();
    // The sizes are chosen around the page of 100: 250 issues need two later pages, 3 need none,
    // and the 120 commits of each repository below need one.
    github.graphql().add_issue_contributions("dev", "acme/api", 250);
    github.graphql().add_issue_contributions("dev", "acme/web", 3);
    for (const char* repository : {"acme/api", "acme/web"}) {
        for (int i = 0; i < 120; ++i) {
            github.graphql().add_contribution("dev", "commit", repository,
                                              Json{{"commitCount", 1}, {"occurredAt", "2024-01-02T00:00:00Z"}});
        }
    }
    github.graphql().add_contribution(
        "dev", "pull_request_review", "acme/api",
        Json{{"pullRequest", Json{{"number", 8}}}, {"pullRequestReview", Json{{"state", "APPROVED"}, {"comments", Json{{"totalCount", 2}}}}}});
    const auto result = gql::get_user_contributions(credential, *cache, addresses, "dev", "2024-01-01", "2024-12-31",
                                                    {gql::FragmentTypes::ISSUE, gql::FragmentTypes::COMMIT,
                                                     gql::FragmentTypes::PULL_REQUEST_REVIEW});
    // One first query; issues of acme/api two later pages; commits one each for both repositories.
    const auto bodies = graphql_bodies();
    ASSERT_EQ(bodies.size(), 5u);
    // Each later page starts from the end cursor of the page before.
    EXPECT_EQ(bodies[1]["variables"]["fragmentCursor"], "Y3Vyc29yOnYyOpHO99");
    EXPECT_EQ(bodies[2]["variables"]["fragmentCursor"], "Y3Vyc29yOnYyOpHO199");
    const Json& api = result["issue"][0];
    EXPECT_EQ(api["repository"], "acme/api");
    EXPECT_EQ(api["total_count"], 250);
    ASSERT_EQ(api["additional_data"].size(), 250u);
    // The three pages are joined in order; a record lost or read twice at 100 or 200 would shift
    // the numbers after it.
    for (int i = 0; i < 250; ++i) ASSERT_EQ(api["additional_data"][i]["number"], i + 1) << i;
    EXPECT_EQ(result["issue"][1]["additional_data"].size(), 3u);
    EXPECT_EQ(result["commit"].size(), 2u);
    EXPECT_EQ(result["commit"][0]["total_count"], 120);
    // Commit contributions give a total and no single entries. The total is 120, more than one
    // page holds, so it includes the later page.
    EXPECT_EQ(result["commit"][0]["additional_data"], Json::array());
    // The nested answer is flattened: the number comes from the pull request, the state from the
    // review, and comments is the review's comment count.
    EXPECT_EQ(result["pull_request_review"][0]["additional_data"][0],
              (Json{{"number", 8}, {"state", "APPROVED"}, {"comments", 2}}));

    github.clear_requests();
    // The user, range and token are those of the call above but the kinds differ, so each kind
    // must be cached by itself: commits come back without a request. A kind with no contributions
    // is still present, as an empty list.
    EXPECT_EQ(gql::get_user_contributions(credential, *cache, addresses, "dev", "2024-01-01", "2024-12-31",
                                          {gql::FragmentTypes::COMMIT, gql::FragmentTypes::PULL_REQUEST}),
              (Json{{"commit", result["commit"]}, {"pull_request", Json::array()}}));
    // Only the missing kind was asked, once.
    const auto asked = graphql_bodies();
    ASSERT_EQ(asked.size(), 1u);
    const std::string document = asked[0]["query"];
    EXPECT_NE(document.find("pullRequestContributionsByRepository"), std::string::npos);
    EXPECT_EQ(document.find("commitContributionsByRepository"), std::string::npos);
}

}  // namespace
}  // namespace github_queries_test
