#include <gtest/gtest.h>

#include "github_host.hpp"
#include "vesk_server_plugins/github/helper/repositories.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_core/tasks/make_task_app.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/github/helper/token_digest.hpp"

namespace github_routes_test {

using github_test::GithubHost;
using vesk_core::Json;
using vesk_test::FakeGithubResources;

class GithubResourceRoutes : public ::testing::Test {
protected:
    GithubHost host;
    // The in-process queue: no worker answers, so every search takes the in-request road.
    std::shared_ptr<vesk_core::tasks::TaskApp> app = vesk_core::tasks::make_task_app(host.config, host.cache);

    // The sealed hand-offs of the searches take their key from the data folder.
    GithubResourceRoutes() { host.config->set_override("VESK_DATA_DIR", host.data_dir); }

    github_test::Answer post(const std::string& route, const Json& body, const httplib::Headers& headers = GithubHost::master()) {
        return host.call("POST", "/connectors/github" + route, headers, body);
    }
    Json tool(const std::string& name, const Json& request) {
        return host.mcp_call("github", name, Json{{"request", request}}, github_test::kMasterKey);
    }
    std::size_t requests_to(const std::string& path) { return host.github.requests_to(path).size(); }
};

namespace {

TEST_F(GithubResourceRoutes, CreateIssueSendsOnlyTheGivenMembersAndAnswersTheRecord) {
    const auto created = post("/create_issue", Json{{"owner", "octo"}, {"repo", "hello"}, {"title", "Found a bug"}});
    ASSERT_EQ(created.status, 200) << created.body.dump();
    EXPECT_EQ(created.body["data"]["number"], 1);
    EXPECT_EQ(created.body["data"]["title"], "Found a bug");
    EXPECT_TRUE(created.body["meta"].is_null());
    const auto sent = host.github.requests_to("/repos/octo/hello/issues");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Json::parse(sent[0].body), (Json{{"title", "Found a bug"}}));

    host.github.clear_requests();
    const Json via_mcp = tool("github_create_issue_handler",
                              Json{{"owner", "octo"}, {"repo", "hello"}, {"title", "T"}, {"milestone", 3}, {"labels", {"bug"}},
                                   {"assignees", Json::array()}, {"body", ""}});
    EXPECT_FALSE(via_mcp.value("isError", false)) << via_mcp.dump();
    EXPECT_EQ(Json::parse(host.github.requests_to("/repos/octo/hello/issues")[0].body),
              Json::parse(R"({"title": "T", "body": "", "assignees": [], "labels": ["bug"], "milestone": 3})"));
}

// GitHub made the issue; an answer the record cannot hold must not fail the route (a
// retry would make a second issue).
TEST_F(GithubResourceRoutes, CreateIssueAnswersGithubsObjectWhenTheRecordCannotBeBuilt) {
    host.github.script("POST", "/repos/octo/hello/issues", 201, R"({"number": 7, "title": "x", "labels": "not-a-list"})");
    const auto created = post("/create_issue", Json{{"owner", "octo"}, {"repo", "hello"}, {"title", "x"}});
    ASSERT_EQ(created.status, 200) << created.body.dump();
    EXPECT_EQ(created.body["data"]["number"], 7);
    EXPECT_EQ(created.body["data"]["labels"], "not-a-list");
}

TEST_F(GithubResourceRoutes, CommentsAreFetchedAHundredAPageCachedPerCredentialAndPagedLocally) {
    Json comments = Json::array();
    for (int i = 1; i <= 150; ++i) {
        const std::string day = (i <= 100 ? "2024-05-01T08:00:" : "2024-05-02T08:00:") + std::string(i % 60 < 10 ? "0" : "") +
                                std::to_string(i % 60) + "Z";
        comments.push_back(FakeGithubResources::comment_example(i, day, day));
    }
    host.github.resources().set_items("comments", "octo/hello#5", comments);
    const std::string path = "/repos/octo/hello/issues/5/comments";
    const Json body{{"owner", "octo"}, {"repo", "hello"}, {"issue_number", 5}, {"per_page", 30}, {"page", 6}};

    const auto last = post("/list_issues_comments", body);
    ASSERT_EQ(last.status, 200) << last.body.dump();
    EXPECT_EQ(last.body["data"], Json::array());
    EXPECT_EQ(last.body["meta"], Json::parse(R"({"page": 6, "limit": 30, "total": 150, "total_page": 5,
                                                  "has_next": false, "has_prev": true})"));
    const auto pages = host.github.requests_to(path);
    ASSERT_EQ(pages.size(), 3u);  // 100, 50, then the empty page
    EXPECT_EQ(pages[0].query, (std::vector<std::pair<std::string, std::string>>{
                                  {"owner", "octo"}, {"repo", "hello"}, {"page", "1"}, {"per_page", "100"}}));

    // From the cache, whatever the filters; inclusive text bounds.
    Json filtered = body;
    filtered["page"] = 1;
    filtered["created_at_from"] = "2024-05-02";
    const auto second_day = post("/list_issues_comments", filtered);
    EXPECT_EQ(second_day.body["meta"]["total"], 50);
    EXPECT_EQ(requests_to(path), 3u);

    // Another credential does not read this credential's entry.
    ASSERT_EQ(host.link("octocat").status, 307);
    const auto other = post("/list_issues_comments", body, host.user());
    EXPECT_EQ(other.status, 200) << other.body.dump();
    EXPECT_EQ(requests_to(path), 6u);

    Json forced = body;
    forced["force_new"] = true;
    post("/list_issues_comments", forced);
    EXPECT_EQ(requests_to(path), 9u);
}

TEST_F(GithubResourceRoutes, RepositoryListingsSendTheirFiltersAndPageMeta) {
    Json commits = Json::array();
    for (int i = 0; i < 35; ++i) commits.push_back(FakeGithubResources::commit_example("sha" + std::to_string(i), "m"));
    host.github.resources().set_items("commits", "octo/hello", commits);
    host.github.resources().set_items("collaborators", "octo/hello",
                                      Json::array({FakeGithubResources::collaborator_example("hubot", 2)}));
    host.github.resources().set_items("releases", "octo/hello", Json::array());

    const auto listed = post("/list_commits", Json{{"owner", "octo"}, {"repo", "hello"}, {"sha", ""}, {"committer", "x"}});
    ASSERT_EQ(listed.status, 200) << listed.body.dump();
    EXPECT_EQ(listed.body["data"].size(), 30u);
    EXPECT_EQ(listed.body["data"][0]["sha"], "sha0");
    EXPECT_EQ(listed.body["meta"], Json::parse(R"({"page": 1, "limit": 30, "total": 35, "total_page": 2,
                                                    "has_next": true, "has_prev": false})"));
    const auto sent = host.github.requests_to("/repos/octo/hello/commits");
    ASSERT_EQ(sent.size(), 2u);  // the page, then the last page for the total
    EXPECT_EQ(sent[0].query, (std::vector<std::pair<std::string, std::string>>{{"sha", ""}, {"per_page", "30"}, {"page", "1"}}));

    const auto collaborators = post("/list_collaborators", Json{{"owner", "octo"}, {"repo", "hello"}});
    ASSERT_EQ(collaborators.status, 200) << collaborators.body.dump();
    EXPECT_EQ(collaborators.body["data"][0]["login"], "hubot");
    EXPECT_EQ(host.github.requests_to("/repos/octo/hello/collaborators")[0].query,
              (std::vector<std::pair<std::string, std::string>>{{"affiliation", "all"}, {"per_page", "30"}, {"page", "1"}}));

    const auto releases = post("/list_releases", Json{{"owner", "octo"}, {"repo", "hello"}});
    EXPECT_EQ(releases.body["data"], Json::array());
    EXPECT_EQ(releases.body["meta"]["total"], 0);
    EXPECT_EQ(releases.body["meta"]["total_page"], 1);

    EXPECT_EQ(post("/list_commits", Json{{"owner", "octo"}, {"repo", "hello"}, {"per_page", 101}}).status, 422);
    EXPECT_EQ(post("/list_commits", Json{{"owner", "octo"}, {"repo", "hello"}, {"since", "yesterday"}}).status, 422);
    EXPECT_EQ(requests_to("/repos/octo/hello/commits"), 2u);
}

TEST_F(GithubResourceRoutes, LanguageNamesStayAsGithubWritesThem) {
    host.github.resources().set_languages("octo/hello", Json{{"JavaScript", 1200}, {"C++", 80}, {"Objective-C", 3}});
    const Json expected{{"JavaScript", 1200}, {"C++", 80}, {"Objective-C", 3}};
    const auto languages = post("/list_languages", Json{{"owner", "octo"}, {"repo", "hello"}});
    ASSERT_EQ(languages.status, 200) << languages.body.dump();
    EXPECT_EQ(languages.body["data"], expected);
    const Json via_mcp = tool("github_get_languages", Json{{"owner", "octo"}, {"repo", "hello"}});
    EXPECT_EQ(via_mcp["structuredContent"]["data"], expected) << via_mcp.dump();
    EXPECT_EQ(post("/list_languages", Json{{"owner", "octo"}, {"repo", "empty"}}).body["data"], Json::object());
}

TEST_F(GithubResourceRoutes, GithubsOwnSearchIsNarrowedAndAnswersItsTotal) {
    host.github.set_search_items(Json::array({Json{{"number", 1}, {"title", "a"}}, Json{{"number", 2}, {"title", "b"}}}));
    const auto found = post("/github_search_pr", Json{{"query", "state:open"}, {"sort", "created"}});
    ASSERT_EQ(found.status, 200) << found.body.dump();
    EXPECT_EQ(found.body["data"].size(), 2u);
    EXPECT_EQ(found.body["meta"], (Json{{"total", 2}}));
    const auto sent = host.github.requests_to("/search/issues");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].query_param("q"), "(state:open) AND is:pr");
    EXPECT_EQ(sent[0].query_param("order"), "desc");

    host.github.script("GET", "/search/issues", 200, "{}");
    const auto empty = post("/github_search_issue", Json{{"query", "x"}});
    EXPECT_EQ(empty.body["data"], Json::array());
    EXPECT_EQ(empty.body["meta"], (Json{{"total", nullptr}}));
}

TEST_F(GithubResourceRoutes, RoutesRefuseCallersWithoutAnAccountBeforeGithub) {
    host.github.clear_requests();
    for (const char* route : {"/create_issue", "/list_languages", "/list_projects", "/github_search_issue"}) {
        const auto refused = post(route, Json{{"owner", "o"}, {"repo", "r"}, {"title", "t"}, {"organization", "o"}, {"query", "q"}},
                                  host.user());
        EXPECT_EQ(refused.status, 404) << route << " " << refused.body.dump();
    }
    EXPECT_TRUE(host.github.requests().empty());
}

TEST_F(GithubResourceRoutes, OrganisationMembersAreCachedPerCredential) {
    host.github.resources().add_organization("octo-org");
    host.github.script("GET", "/orgs/octo-org/members", 200, R"([{"login": "ann"}, {"login": "bob"}])", {}, 2);
    const auto addresses = vesk_server_plugins::github::http::GithubAddresses::from_config(*host.config);
    const vesk_server_plugins::auth::BearerTokenAuthentication first(host.server_token);
    const vesk_server_plugins::auth::BearerTokenAuthentication second(host.github.issue_token("hubot"));
    using vesk_server_plugins::github::helper::get_organization_members;
    EXPECT_EQ(get_organization_members(first, *host.cache, "octo-org", addresses), (std::vector<std::string>{"ann", "bob"}));
    EXPECT_EQ(get_organization_members(first, *host.cache, "octo-org", addresses), (std::vector<std::string>{"ann", "bob"}));
    EXPECT_EQ(requests_to("/orgs/octo-org/members"), 1u);
    get_organization_members(second, *host.cache, "octo-org", addresses);
    EXPECT_EQ(requests_to("/orgs/octo-org/members"), 2u);
    EXPECT_THROW(get_organization_members(first, *host.cache, "nobody", addresses), std::exception);
}

TEST_F(GithubResourceRoutes, TheIssueSearchRunsInTheRequestThenAnswersFromTheCache) {
    host.github.add_repository("octo", "alpha");
    for (int i = 1; i <= 3; ++i) {
        host.github.listings().add_issue("octo/alpha", vesk_test::FakeGithubListings::issue_object(
                                                           "octo/alpha", i, "octocat", "2024-03-0" + std::to_string(i) + "T10:00:00Z"));
    }
    host.github.graphql().add_issues("octo", "alpha", 3);
    // A one-digit month passes the body and is read the same way by the search.
    const Json body{{"repositories", {"octo/alpha"}}, {"since", "2024-3-1"}, {"response_fields", {"title", "state"}}};
    const auto first = post("/search_issues", body);
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body["meta"]["total"], 3);
    ASSERT_EQ(first.body["data"].size(), 3u);
    EXPECT_EQ(first.body["data"][0], (Json{{"title", first.body["data"][0]["title"]}, {"state", "open"}}));
    const auto listed = requests_to("/repos/octo/alpha/issues");
    EXPECT_GE(listed, 1u);

    const Json via_mcp = tool("github_search_all_issues", body);
    EXPECT_EQ(via_mcp["structuredContent"]["meta"]["total"], 3) << via_mcp.dump();
    EXPECT_EQ(requests_to("/repos/octo/alpha/issues"), listed);  // the cached road
}

TEST_F(GithubResourceRoutes, SearchesRefuseBadInputBeforeAnythingIsWrittenOrQueued) {
    host.github.add_repository("octo", "alpha");
    host.github.clear_requests();
    const std::tuple<const char*, Json, const char*> cases[] = {
        {"/search_pull_requests", Json{{"repositories", {"octo/alpha"}}, {"merged", true}},
         "Merged filter requires a 'since' date"},
        {"/search_pull_requests", Json{{"repositories", {"octo/alpha"}}, {"merged", false}},
         "Merged filter requires a 'since' date"},
        {"/search_issues", Json{{"repositories", Json::array()}}, "No repositories specified or could be resolved"},
        {"/search_commits", Json{{"repositories", {"octo/alpha"}}, {"author", "a b"}}, "author"},
        {"/search_issues", Json{{"repositories", {"octo/alpha"}}, {"callback_urls", {"ftp://example.com/x"}}}, ""},
        // The server would POST there itself: its own and private networks are refused.
        {"/search_issues", Json{{"repositories", {"octo/alpha"}}, {"callback_urls", {"http://169.254.169.254/latest/meta-data/"}}},
         "Callback URL host 169.254.169.254 is on a network callbacks may not reach"},
        {"/search_pull_requests", Json{{"repositories", {"octo/alpha"}}, {"callback_urls", {"https://8.8.8.8/", "http://[::ffff:10.0.0.5]/"}}},
         "Callback URL host ::ffff:"},
        {"/search_commits", Json{{"repositories", {"octo/alpha"}}, {"callback_urls", {"http://192.168.1.1/"}}}, "192.168.1.1"},
        {"/list_project_items", Json{{"organization", "octo"}, {"number", 0}}, "Organization and number must be provided"},
    };
    for (const auto& [route, body, text] : cases) {
        const auto refused = post(route, body);
        EXPECT_EQ(refused.status, 400) << route << " " << refused.body.dump();
        EXPECT_NE(refused.body.dump().find(text), std::string::npos) << refused.body.dump();
    }
    EXPECT_TRUE(host.github.requests().empty());
    EXPECT_EQ(post("/search_issues", Json{{"since", "2024-02-30"}}).status, 422);
}

TEST_F(GithubResourceRoutes, ACachedEmptyBoardIsAnEmptyPageNotWorkInProgress) {
    const std::string digest = vesk_server_plugins::github::helper::token_digest(host.server_token);
    host.cache->set(vesk_core::cache::CacheService::build_key("github::projects", "item", "octo", "4", digest), "[]", 600);
    const auto page = post("/list_project_items", Json{{"organization", "octo"}, {"number", 4}});
    ASSERT_EQ(page.status, 200) << page.body.dump();
    EXPECT_EQ(page.body["data"], Json::array());
    EXPECT_EQ(page.body["meta"]["total"], 0);
    EXPECT_TRUE(host.github.requests_to("/graphql").empty());
}

TEST_F(GithubResourceRoutes, ABoardSummaryKeepsTheStatusNamesAsWritten) {
    using vesk_test::FakeGithubPullCommits;
    host.github.pull_commits().add_board("octo", 7, {FakeGithubPullCommits::board_item("1", "In Progress"),
                                                     FakeGithubPullCommits::board_item("2", "Done"),
                                                     FakeGithubPullCommits::board_item("3", "In Progress")});
    const Json body{{"organization", "octo"}, {"number", 7}, {"summarize", true}};
    const auto summary = post("/list_project_items", body);
    ASSERT_EQ(summary.status, 200) << summary.body.dump();
    const std::string text = summary.body["data"].dump();
    EXPECT_NE(text.find("\"In Progress\""), std::string::npos) << text;
    EXPECT_EQ(text.find("in_progress"), std::string::npos) << text;
    EXPECT_EQ(summary.body["data"]["total_items"], 3);

    // The board is cached: a page of it costs GitHub nothing.
    const auto graphql_calls = host.github.requests_to("/graphql").size();
    const auto page = post("/list_project_items", Json{{"organization", "octo"}, {"number", 7}, {"status", "Done"}});
    EXPECT_EQ(page.body["meta"]["total"], 1) << page.body.dump();
    EXPECT_EQ(host.github.requests_to("/graphql").size(), graphql_calls);
}

}  // namespace
}  // namespace github_routes_test
