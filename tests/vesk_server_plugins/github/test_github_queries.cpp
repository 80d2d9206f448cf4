// The GitHub GraphQL queries against the fake GitHub: the variables a list sends, the
// sweep's pages, and the contributions collector's single first query and cache.
#include <gtest/gtest.h>

#include "fakes/github_server.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/github/gql/contributions.hpp"
#include "vesk_server_plugins/github/gql/issue.hpp"

namespace github_queries_test {
namespace {

using vesk_core::Json;
namespace gql = vesk_server_plugins::github::gql;

class GithubQueries : public ::testing::Test {
protected:
    GithubQueries() : token(github.issue_token("octocat")), credential(token) {
        for (const auto& [key, value] : github.settings()) config.set_override(key, value);
        addresses = vesk_server_plugins::github::http::GithubAddresses::from_config(config);
    }
    std::vector<Json> graphql_bodies() const {
        std::vector<Json> out;
        for (const auto& request : github.requests_to("/graphql")) out.push_back(Json::parse(request.body));
        return out;
    }
    vesk_test::FakeGithubServer github;
    vesk_core::ConfigService config;
    vesk_server_plugins::github::http::GithubAddresses addresses;
    std::string token;
    vesk_server_plugins::auth::BearerTokenAuthentication credential;
};

TEST_F(GithubQueries, TheIssueListSendsItsDefaultsAndRefusesAnUnknownOrderBeforeAnyRequest) {
    gql::ListIssuesParams params;
    params.owner = "acme";
    params.repo = "api";
    EXPECT_EQ(gql::list_issues_variables(params),
              (Json{{"owner", "acme"}, {"repo", "api"}, {"orderBy", Json{{"field", "UPDATED_AT"}, {"direction", "DESC"}}},
                    {"filterBy", nullptr}, {"first", 30}}));
    params.filter_by = gql::GQLIssueFilter{};
    params.filter_by->created_by = "u1";
    params.filter_by->milestone_number = "3";
    params.filter_by->states = std::vector{gql::GQLIssueState::OPEN};
    params.from_last = true;
    params.cursor = "c";
    const Json variables = gql::list_issues_variables(params);
    EXPECT_EQ(variables["filterBy"], (Json{{"createdBy", "u1"}, {"milestoneNumber", "3"}, {"states", {"OPEN"}}}));
    EXPECT_EQ(variables["before"], "c");
    EXPECT_FALSE(variables.contains("first"));
    params.order_by = "NAME";
    EXPECT_THROW(gql::gql_list_issues(credential, addresses, params), vesk_core::ValueError);
    EXPECT_TRUE(github.requests_to("/graphql").empty());
}

Json details_page(int from, int count, bool has_next, const std::string& end) {
    Json nodes = Json::array();
    for (int i = 0; i < count; ++i) nodes.push_back(i == 0 && from == 0 ? Json(nullptr) : Json{{"number", from + i}});
    return Json{{"data", Json{{"repository", Json{{"issues", Json{{"nodes", nodes},
                                                                   {"pageInfo", Json{{"hasNextPage", has_next},
                                                                                     {"endCursor", end}}}}}}}}}};
}

TEST_F(GithubQueries, TheSweepReadsAHundredAPageUntilTheLastAndStopsOnARepeatedCursor) {
    github.script("POST", "/graphql", 200, details_page(0, 100, true, "c1").dump());
    github.script("POST", "/graphql", 200, details_page(100, 100, true, "c2").dump());
    github.script("POST", "/graphql", 200, details_page(200, 50, false, "c3").dump());
    const auto details = gql::gql_get_all_issues_project_details(credential, addresses, "acme", "api");
    ASSERT_EQ(details.size(), 250u);
    EXPECT_FALSE(details[0]);  // a null node keeps its place
    EXPECT_EQ(details[249]->number, 249);
    const auto bodies = graphql_bodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0]["variables"], (Json{{"owner", "acme"}, {"repo", "api"}, {"first", 100}}));
    EXPECT_EQ(bodies[2]["variables"]["after"], "c2");

    github.clear_requests();
    github.script("POST", "/graphql", 200, details_page(1, 1, true, "same").dump(), {}, 2);
    EXPECT_EQ(gql::gql_get_all_issues_project_details(credential, addresses, "acme", "api").size(), 2u);
    EXPECT_EQ(github.requests_to("/graphql").size(), 2u);
}

TEST_F(GithubQueries, ContributionsAskOnceForTheMissingKindsAndThenComeFromTheCache) {
    const auto cache = vesk_core::cache::CacheService::in_memory();
    const Json repo{{"owner", Json{{"login", "acme"}}}, {"name", "api"}};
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
    EXPECT_NE(bodies[0]["query"].get<std::string>().find("stateReason(enableDuplicate: true)"), std::string::npos);
    EXPECT_EQ(bodies[0]["variables"]["from"], "2024-01-01T00:00:00Z");

    github.clear_requests();
    EXPECT_EQ(gql::get_user_contributions(credential, *cache, addresses, "dev", "2024-01-01T00:00:00Z",
                                          "2024-01-31", {gql::FragmentTypes::ISSUE}),
              first);
    EXPECT_TRUE(github.requests_to("/graphql").empty());
    // Another token reads its own entry.
    vesk_server_plugins::auth::BearerTokenAuthentication other(github.issue_token("hubot"));
    EXPECT_THROW(gql::get_user_contributions(other, *cache, addresses, "dev", "2024-01-01", "2024-01-31",
                                             {gql::FragmentTypes::ISSUE}),
                 std::exception);
    EXPECT_EQ(github.requests_to("/graphql").size(), 1u);
    EXPECT_THROW(gql::get_user_contributions(credential, *cache, addresses, "dev", "someday", "2024-01-31",
                                             {gql::FragmentTypes::ISSUE}),
                 vesk_core::ValueError);
}

}  // namespace
}  // namespace github_queries_test
