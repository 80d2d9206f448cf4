// GitHub records read from GraphQL nodes and REST objects: empty nodes, dates and their
// zones, lists that are null when empty, project details, field-value kinds, the project
// list, the page arguments, GitHub's unreadable answers as 502, and the commit keys.
#include <gtest/gtest.h>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_server_plugins/github/entities.hpp"
#include "vesk_server_plugins/github/gql/fragments/issue.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request.hpp"
#include "vesk_server_plugins/github/gql/page_arguments.hpp"
#include "vesk_server_plugins/github/gql/project.hpp"
#include "vesk_server_plugins/github/helper/token_digest.hpp"
#include "vesk_server_plugins/github/utils/commit.hpp"

namespace github_records_test {
namespace {

using vesk_core::Json;
namespace gql = vesk_server_plugins::github::gql;
namespace fr = vesk_server_plugins::github::gql::fragments;
namespace ent = vesk_server_plugins::github::entities;
namespace utils = vesk_server_plugins::github::utils;
using vesk_server_plugins::github::http::GithubAnswerError;
using vesk_server_plugins::handler::model::DateTime;

// The members the tests need for an issue to be read, and few others. createdAt and updatedAt show
// the same clock time in different zones, so a test can tell a zone that was kept from one that
// was converted or dropped.
Json issue_node() {
    return Json{{"id", "I_1"},        {"number", 7},     {"url", "https://github.com/acme/api/issues/7"},
                {"body", "b"},        {"state", "OPEN"}, {"createdAt", "2022-11-28T10:15:00Z"},
                {"updatedAt", "2022-11-28T10:15:00+07:00"}, {"title", "t"}, {"comments", Json{{"totalCount", 0}}},
                {"repository", Json{{"name", "api"}, {"owner", Json{{"login", "acme"}}}}}};
}

TEST(GithubGqlRecords, EmptyNodesGiveNoRecordAndDatesKeepTheirZone) {
    // GitHub's null and an object without members both mean there is nothing there; they give an
    // empty optional and not an error about required members.
    for (const Json& empty : {Json(nullptr), Json::object()}) {
        EXPECT_FALSE(fr::from_dict<fr::GQLIssue>(empty));
        EXPECT_FALSE(gql::GQLProjectDetails::from_dict(empty));
    }
    const auto issue = fr::from_dict<fr::GQLIssue>(issue_node());
    ASSERT_TRUE(issue);
    // Z is written out as +00:00, while the clock time stays as GitHub sent it.
    EXPECT_EQ(issue->created_at.zone, "+00:00");
    EXPECT_EQ(issue->created_at.hour, 10);
    EXPECT_EQ(issue->updated_at.zone, "+07:00");
    EXPECT_EQ(issue->comments, 0);  // zero is a value
    // No assignees is an empty list; no labels, no closing pull requests are null.
    EXPECT_EQ(issue->assignees, std::vector<std::string>{});
    EXPECT_FALSE(issue->labels);
    EXPECT_FALSE(issue->closed_by);
    EXPECT_FALSE(issue->project_details);
    // The owner's login is lifted out of the nested object, so the record holds it as a plain
    // text.
    EXPECT_EQ(issue->repository->owner, "acme");

    Json naive = issue_node();
    naive["closedAt"] = "2022-11-28T10:15:00";
    // A date without a zone gets an empty zone; UTC is not assumed for it.
    EXPECT_EQ(fr::from_dict<fr::GQLIssue>(naive)->closed_at->zone, "");
}

TEST(GithubGqlRecords, AnAnswerARecordCannotReadIsGithubs502NamingTheMember) {
    struct Case {
        const char* name;
        Json change;
        const char* member;
    };
    // Each change replaces or adds members of issue_node, and the third column is the member the
    // error must name. It is the record's name for it, not GitHub's, with the position in a list
    // counted from zero: a fault in the second label is labels.1.name. An empty createdAt counts
    // as a missing date.
    const std::vector<Case> cases = {
        {"no created date", Json{{"createdAt", ""}}, "created_at"},
        {"no comment count", Json{{"comments", nullptr}}, "comments"},
        {"unreadable date", Json{{"closedAt", "yesterday"}}, "closed_at"},
        {"label without colour", Json{{"labels", Json{{"nodes", Json::array({Json{{"id", "L"}, {"name", "bug"}}})}}}},
         "labels.0.color"},
        {"title of another type", Json{{"title", 5}}, "title"},
        {"second label's name null",
         Json{{"labels", Json{{"nodes", Json::array({Json{{"id", "L"}, {"name", "bug"}, {"color", "f00"}},
                                                     Json{{"id", "M"}, {"name", nullptr}, {"color", "0f0"}}})}}}},
         "labels.1.name"},
    };
    namespace http = vesk_server_plugins::github::http;
    for (const auto& c : cases) {
        Json node = issue_node();
        node.update(c.change);
        // The mapped answer read in place gives the same refusal as the one moved from.
        std::string kept_text;
        // If this read does not throw, kept_text stays empty and the comparison with the other
        // read's message fails below, so a missing refusal here is noticed too.
        try {
            const Json mapped = fr::GQLIssue::mapping(node);
            http::read_answer<fr::GQLIssue>(mapped);
        } catch (const GithubAnswerError& error) {
            kept_text = error.what();
        }
        try {
            fr::from_dict<fr::GQLIssue>(node);
            // Reached when the read above did not throw. Without it a case that is wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << c.name;
        } catch (const GithubAnswerError& error) {
            // Status 502 marks the fault as the upstream server's: the caller's request was in
            // order, but GitHub's answer could not be read.
            EXPECT_EQ(error.status_code(), 502) << c.name;
            EXPECT_EQ(error.member(), c.member) << c.name;
            // The record is the outer one even when the fault lies inside a label; the member's
            // path leads to the place.
            EXPECT_EQ(error.record(), "GQLIssue") << c.name;
            EXPECT_EQ(error.what(), kept_text) << c.name;
        }
    }
}

TEST(GithubGqlRecords, PullRequestListsAreNullWhenEmptyAndProjectDetailsCarryItems) {
    // The lists here are empty in different ways: labels has no nodes, assignees has nodes that
    // name nobody, and the author's login is an empty text. projectsV2 and closingIssuesReferences
    // are absent altogether.
    Json node{{"body", ""},        {"bodyHTML", ""},  {"bodyText", ""},     {"closed", false},
              {"isDraft", false},  {"createdAt", "2024-01-01T00:00:00Z"}, {"updatedAt", "2024-01-02T00:00:00Z"},
              {"number", 3},       {"title", "t"},    {"url", "u"},         {"state", "OPEN"},
              {"author", Json{{"login", ""}}},
              {"assignees", Json{{"nodes", Json::array({nullptr, Json{{"login", nullptr}}})}}},
              {"labels", Json{{"nodes", Json::array()}}},
              {"projectItems", Json{{"nodes", Json::array({Json{{"id", "PVTI"},
                                                                  {"type", "ISSUE"},
                                                                  {"createdAt", "2024-05-01T10:00:00Z"},
                                                                  {"updatedAt", "2024-05-01T10:00:00Z"},
                                                                  {"fieldValues",
                                                                   Json{{"nodes", Json::array({
                                                                        Json::object(),
                                                                        Json{{"text", "x"}, {"field", Json{{"name", "Notes"}}}},
                                                                        Json{{"optionId", "o1"}, {"text", "ignored"}, {"name", "Done"},
                                                                             {"field", Json{{"name", "Status"}}}},
                                                                        Json{{"date", "2024-05-01"}, {"field", Json{{"name", "Due"}}}},
                                                                        Json{{"number", 3}, {"field", Json{{"name", "Points"}}}},
                                                                        Json{{"text", "lost"}, {"field", Json{{"name", ""}}}},
                                                                    })}}}}})}}},
              {"comments", Json{{"totalCount", 2}}}};
    const auto pull = fr::from_dict<fr::GQLPullRequest>(node);
    ASSERT_TRUE(pull);
    // Unlike an issue, whose assignees become an empty list, a pull request gives null when no
    // login is left. Clients see the difference in the answer.
    EXPECT_FALSE(pull->assignees);
    EXPECT_FALSE(pull->labels);
    EXPECT_FALSE(pull->author);
    EXPECT_EQ(pull->draft, false);
    // This list is the exception: without closing issues it is empty and not null.
    EXPECT_TRUE(pull->closing_issues_references.empty());
    ASSERT_TRUE(pull->project_details);
    // One project item is enough for project details to exist; the projects beside it are then an
    // empty list.
    EXPECT_TRUE(pull->project_details->projects.empty());
    const auto& values = pull->project_details->project_items.at(0).field_values;
    // Six field values go in and four come out. The empty object and the value whose field has an
    // empty name are dropped, and the indexes below count just those that remain.
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(std::get<gql::GQLProjectItemFieldTextValue>(values[0]).value, "x");
    // The optionId decides that this is a single-select value, although the node has a text as
    // well. Its value is therefore the option's name, Done, and the text is ignored.
    const auto& status = std::get<gql::GQLProjectItemFieldSingleSelectValue>(values[1]);
    EXPECT_EQ(status.name, "Status");
    EXPECT_EQ(status.value, "Done");
    EXPECT_EQ(status.option_id, "o1");
    // A date field has a day and no time, so it reads as midnight without a zone.
    EXPECT_EQ(std::get<gql::GQLProjectItemFieldDateValue>(values[2]).value->to_string(), "2024-05-01T00:00:00");
    const Json dumped = vesk_server_plugins::handler::model::model_to_json(*pull);
    // GitHub sent the integer 3, and the record holds a floating-point number. The field_type
    // tells a client which kind of value it has.
    EXPECT_EQ(dumped["project_details"]["project_items"][0]["field_values"][3],
              (Json{{"name", "Points"}, {"value", 3.0}, {"field_type", "number"}}));
    // The member order of the record is the route's answer.
    EXPECT_EQ(dumped.begin().key(), "assignees");
    EXPECT_EQ(std::prev(dumped.end()).key(), "comments");
}

// The record of a node read as its caller keeps it (the node must stay whole) and as given
// up; both reads must agree.
template <class Record>
std::optional<Record> read_kept_and_given(const Json& node) {
    // The comparison needs its own copy: if reading moved members out of node, there would be
    // nothing left to compare it with.
    const Json before = node;
    const auto kept = fr::from_dict<Record>(node);
    EXPECT_EQ(node, before);
    // Json(node) is a temporary, so this call takes the path that may move members out, while the
    // one above is given a constant and has to leave it whole. The result of this path is
    // returned, so the checks in the test examine the record made by moving.
    auto given = fr::from_dict<Record>(Json(node));
    EXPECT_EQ(kept, given);
    return given;
}

// Mappings move the members out of a node given up to them; a node its caller keeps is read
// from a copy and left whole, and both give the same record. A pull request whose own date
// and whose closing issue's project item are both unreadable names its own member first, as
// before the members moved.
TEST(GithubGqlRecords, AKeptNodeStaysWholeAndReadsLikeOneGivenUp) {
    // One project item shared by the issue and by the pull request's closing issue, so the same
    // nested data is read at two depths.
    const Json item{{"id", "PVTI"}, {"type", "ISSUE"}, {"createdAt", "2024-05-01T10:00:00Z"}, {"updatedAt", "2024-05-02T10:00:00Z"},
                    {"fieldValues", Json{{"nodes", Json::array({Json{{"text", "x"}, {"field", Json{{"name", "Notes"}}}},
                                                                Json{{"optionId", "o1"}, {"name", "Done"},
                                                                     {"field", Json{{"name", "Status"}}}}})}}}};
    Json issue = issue_node();
    issue["assignees"] = Json{{"nodes", Json::array({Json{{"login", "octocat"}}, Json{{"login", ""}}})}};
    issue["author"] = Json{{"login", "hubot"}};
    issue["parent"] = Json{{"number", 2}, {"url", "https://github.com/acme/api/issues/2"}};
    issue["labels"] = Json{{"nodes", Json::array({Json{{"id", "L"}, {"name", "bug"}, {"color", "f00"}}})}};
    issue["milestone"] = Json{{"id", "M"}, {"number", 1}, {"title", "v1"}, {"state", "OPEN"}, {"closed", false},
                              {"dueOn", "2024-06-01T00:00:00Z"}};
    issue["projectItems"] = Json{{"nodes", Json::array({item})}};
    issue["projectsV2"] = Json{{"nodes", Json::array({Json{{"id", "PVT"}, {"number", 1}, {"title", "Board"}, {"url", "u"}}})}};
    Json pull{{"body", "b"}, {"bodyHTML", "<p>b</p>"}, {"bodyText", "b"}, {"closed", false}, {"isDraft", true}, {"number", 3}, {"title", "t"}, {"url", "u"},
              {"state", "OPEN"}, {"createdAt", "2024-01-01T00:00:00Z"}, {"updatedAt", "2024-01-02T00:00:00Z"},
              {"labels", issue["labels"]}, {"comments", Json{{"totalCount", 2}}},
              {"repository", Json{{"name", "api"}, {"owner", Json{{"login", "acme"}}}}},
              {"closingIssuesReferences", Json{{"nodes", Json::array({Json{{"id", "I_9"}, {"title", "x"},
                                                                           {"projectItems", Json{{"nodes", Json::array({item})}}}}})}}}};
    // The pull request is put in by copy once it is complete, so pull can still be read by itself
    // below. The issue now nests a pull request that in turn nests an issue with project details.
    issue["closedByPullRequestsReferences"] = Json{{"nodes", Json::array({pull})}};

    const auto given_issue = read_kept_and_given<fr::GQLIssue>(issue);
    ASSERT_TRUE(given_issue);
    // The assignee with an empty login is left out.
    EXPECT_EQ(given_issue->assignees, std::vector<std::string>{"octocat"});
    EXPECT_EQ(given_issue->parent_number, 2);
    // The pull request has no project items of its own; those of its closing issue must not be
    // taken for them.
    EXPECT_EQ(given_issue->closed_by->at(0).project_details, std::nullopt);
    EXPECT_EQ(given_issue->project_details->project_items.at(0).field_values.size(), 2u);

    const auto given_pull = read_kept_and_given<fr::GQLPullRequest>(pull);
    ASSERT_TRUE(given_pull);
    EXPECT_EQ(given_pull->closing_issues_references.at(0).project_details->project_items.at(0).id, "PVTI");
    EXPECT_EQ(given_pull->comments, 2);

    // Two dates are made unreadable at different depths: one in the pull request itself, one in
    // the project item of its closing issue. Just one can be reported, which makes the order of
    // reading visible.
    Json unreadable = pull;
    unreadable["closedAt"] = "yesterday";
    unreadable["closingIssuesReferences"]["nodes"][0]["projectItems"]["nodes"][0]["createdAt"] = "never";
    try {
        // Moved in, so that the order is tested on the path that takes members out of the node.
        fr::from_dict<fr::GQLPullRequest>(std::move(unreadable));
        ADD_FAILURE() << "an unreadable pull request was read";
    } catch (const GithubAnswerError& error) {
        // The pull request's own members belong to GQLPullRequestSimple, and that is the name the
        // error carries, although GQLPullRequest was asked for.
        EXPECT_EQ(error.record(), "GQLPullRequestSimple");
        EXPECT_EQ(error.member(), "closed_at");
    }
}

TEST(GithubGqlRecords, TheProjectListReadsOwnersCursorsAndPageCounts) {
    // Wraps a projects connection as GitHub nests it and reads it with a page size of 30, which
    // the page counts below are based on.
    const auto response = [](Json projects) {
        return gql::GQLProjectListResponse::from_dict(Json{{"organization", Json{{"projectsV2", std::move(projects)}}}}, 30);
    };
    // Page counts are rounded up: 30 projects fill one page, 31 need a second, 61 a third, and
    // none give zero pages.
    for (const auto& [total, pages] : std::vector<std::pair<int, int>>{{0, 0}, {30, 1}, {31, 2}, {61, 3}}) {
        EXPECT_EQ(response(Json{{"pageInfo", Json::object()}, {"totalCount", total}}).meta.total_page, pages);
    }
    EXPECT_EQ(response(Json{{"totalCount", 40}}).meta.total, 0);  // no pageInfo: nothing read
    const auto listed = response(Json{
        {"pageInfo", Json{{"hasNextPage", true}, {"endCursor", "c2"}}},
        {"nodes", Json::array({nullptr,
                               Json{{"number", 7}, {"title", "a"}, {"owner", nullptr}, {"resourcePath", "/orgs/org-a/projects/7"}},
                               Json{{"number", 1}, {"title", "b"}, {"resourcePath", "/users/user-b/projects/1"},
                                    {"shortDescription", nullptr}, {"short_description", "x"}}})}});
    // The null node is left out, so a project's index here is not its position in GitHub's list.
    // The sweep over issues, by contrast, keeps nulls in place.
    ASSERT_EQ(listed.data.size(), 2u);
    // The owner is null in the answer, and the name is taken from the resource path
    // /orgs/org-a/projects/7.
    EXPECT_EQ(listed.data[0].owner, "org-a");
    // A path under /users gives no owner: the name is read from organisation paths.
    EXPECT_EQ(listed.data[1].owner, "");
    // The description comes from GitHub's shortDescription, which is null here. The snake-case key
    // beside it is not used in its place.
    EXPECT_FALSE(listed.data[1].description);
    EXPECT_TRUE(listed.meta.has_next);
    EXPECT_EQ(listed.meta.forwards_cursor, "c2");
    // An answer without data gives an empty list and no error.
    EXPECT_TRUE(gql::GQLProjectListResponse::from_dict(nullptr, 30).data.empty());
}

TEST(GithubPageArguments, OneDecisionGivesVariablesAndEscapedInlineText) {
    Json variables = Json::object();
    // Reading from the end pairs last with before; reading from the start pairs first with after.
    // The cursor follows the direction, so the pairs must not be mixed.
    gql::add_page_variables(variables, gql::decide_page_arguments(true, 30, std::string("c")));
    EXPECT_EQ(variables, (Json{{"last", 30}, {"before", "c"}}));
    variables = Json::object();
    // An empty cursor counts as none, so the variables carry no after.
    gql::add_page_variables(variables, gql::decide_page_arguments(false, 30, std::string()));
    EXPECT_EQ(variables, (Json{{"first", 30}}));
    const std::string document = gql::get_project_list_query(30, std::string("a\"b\\c"), std::nullopt);
    // The cursor a"b\c has both its quote and its backslash escaped, so it stays a single string
    // within the query's text.
    EXPECT_NE(document.find(R"(orderBy: $orderBy, first: 30, after: "a\"b\\c"))"), std::string::npos);
    EXPECT_NE(gql::get_project_list_query(30, std::nullopt, true).find("orderBy: $orderBy, last: 30)"),
              std::string::npos);
}

// A REST issue with the members the record requires and a few it does not know, such as x inside
// pull_request, which must not stop it from being read.
Json rest_issue() {
    return Json{{"id", 1},           {"node_id", "I"},       {"number", 1347},       {"state", "open"},
                {"title", "Found"},  {"locked", false},      {"comments", 0},        {"created_at", "2011-04-10T20:09:31Z"},
                {"updated_at", "2011-04-10T20:09:31Z"},      {"author_association", "OWNER"},
                {"url", "u"},        {"repository_url", "r"}, {"labels_url", "l"},   {"comments_url", "c"},
                {"events_url", "e"}, {"html_url", "h"},      {"labels", Json::array()},
                {"user", Json{{"login", "octocat"}, {"id", 1}, {"permissions", Json::object()}}},
                {"pull_request", Json{{"url", "p"}, {"html_url", "ph"}, {"diff_url", "d"}, {"patch_url", "pp"}, {"x", 1}}},
                {"repository", Json{{"id", 9}, {"full_name", "octocat/Hello-World"}}}};
}

TEST(GithubRestRecords, IssuesKeepKnownFieldsAndNameAMissingKey) {
    const auto issue = ent::Issue::from_dict(rest_issue());
    EXPECT_EQ(issue.created_at->zone, "+00:00");
    EXPECT_EQ(issue.user->login, "octocat");
    // The user has no node_id in the answer; the field falls back to an empty text instead of
    // refusing the issue.
    EXPECT_EQ(issue.user->node_id, "");
    EXPECT_EQ(issue.pull_request->diff_url, "d");
    // The repository is kept as the JSON GitHub sent, so its members are reached by their REST
    // names.
    EXPECT_EQ(issue.repository["full_name"], "octocat/Hello-World");
    EXPECT_FALSE(issue.closed_by);
    Json without = rest_issue();
    // An empty list of labels was accepted above; the absent key is refused and named.
    without.erase("labels");
    try {
        ent::Issue::from_dict(without);
        ADD_FAILURE() << "an issue without labels was read";
    } catch (const GithubAnswerError& error) {
        EXPECT_EQ(error.member(), "labels");
    }
    // Null and absent are different things for a collaborator. Null permissions are refused, but
    // absent ones are accepted, as the two reads below show. A null role_name stays null, and an
    // absent one becomes an empty text.
    EXPECT_THROW(ent::Collaborator::from_dict(Json{{"login", "x"}, {"permissions", nullptr}}), GithubAnswerError);
    EXPECT_EQ(ent::Collaborator::from_dict(Json{{"login", "x"}, {"role_name", nullptr}}).role_name, std::nullopt);
    EXPECT_EQ(ent::Collaborator::from_dict(Json{{"login", "x"}}).role_name, "");
}

TEST(GithubRestRecords, ReleasesValidateTheWholeMapWithTheReactionKeys) {
    const Json author{{"login", "o"},           {"id", 1},          {"node_id", "n"},         {"avatar_url", ""},
                      {"gravatar_id", ""},      {"url", ""},        {"html_url", ""},         {"followers_url", ""},
                      {"following_url", ""},    {"gists_url", ""},  {"starred_url", ""},      {"subscriptions_url", ""},
                      {"organizations_url", ""}, {"repos_url", ""}, {"events_url", ""},       {"received_events_url", ""},
                      {"type", "User"},         {"site_admin", false}};
    // The members that may be null are null here: both archive addresses, the name, the body and
    // the publishing date, as in an unpublished draft. The keys themselves are all present.
    Json release{{"url", "u"}, {"html_url", "h"}, {"assets_url", "a"}, {"upload_url", "up"}, {"tarball_url", nullptr},
                 {"zipball_url", nullptr}, {"id", 1}, {"node_id", "R"}, {"tag_name", "v1"}, {"target_commitish", "main"},
                 {"name", nullptr}, {"body", nullptr}, {"draft", true}, {"prerelease", false},
                 {"created_at", "2013-02-27T19:35:32Z"}, {"published_at", nullptr}, {"author", author},
                 {"assets", Json::array()},
                 {"reactions", Json{{"url", "r"}, {"total_count", 2}, {"+1", 1}, {"-1", 1}, {"laugh", 0}, {"confused", 0},
                                    {"heart", 0}, {"hooray", 0}, {"eyes", 0}, {"rocket", 0}}}};
    const auto read = ent::Release::from_dict(release);
    // The key +1 cannot be a C++ name, so the field is called plus_one and is mapped from GitHub's
    // key.
    EXPECT_EQ(read.reactions->plus_one, 1);
    EXPECT_EQ(read.created_at.hour, 19);
    // The same number under the field's own name is refused: the count has to arrive under
    // GitHub's key.
    release["reactions"].erase("+1");
    release["reactions"]["plus_one"] = 1;
    EXPECT_THROW(ent::Release::from_dict(release), GithubAnswerError);
}

TEST(GithubCommitKeys, KeysHoldTheTokenDigestSoCredentialsStayApart) {
    // The key holds this digest where the token would otherwise stand, so two credentials get
    // separate entries and the token's text does not appear in the cache's keys.
    const std::string digest = vesk_server_plugins::github::helper::token_digest(std::string("gho_one"));
    EXPECT_EQ(digest.size(), 128u);
    EXPECT_NE(digest, vesk_server_plugins::github::helper::token_digest(std::string("gho_two")));
    ent::SearchFilters filters;
    filters.author = "dev-one";
    filters.since_date = DateTime::parse("2024-03-01T09:30:00+00:00");
    filters.until_date = DateTime::parse("2024-03-31T18:00:00+07:00");
    // The times given above are cut to the day, so searches that differ just in the hour share an
    // entry. The extra parentheses are needed because the macro would otherwise split its
    // arguments at the commas inside the braces.
    EXPECT_EQ((ent::CommitSearchContext{"acme/billing-service", filters, {}, {}, false}.cache_key(digest)),
              "github::pr_commits::" + digest + "::acme/billing-service::author:dev-one::since:2024-03-01::until:2024-03-31");
    // Filters that are not set still leave the fixed tail of the key in place.
    EXPECT_EQ(utils::generate_search_commit_key(digest, {"team/api"}, ent::SearchFilters{}),
              "search_commit:" + digest + ":repo:team/api:___");
}

TEST(GithubCommitCache, WholeCommitsServeEverySelectionAndHitsAreRefreshedWithTheTextRead) {
    const auto cache = vesk_core::cache::CacheService::in_memory();
    const std::string digest = "d";
    ent::SearchFilters filters;
    // The entry is stored under the key that get_cached_data works out from the same digest,
    // repository and filters; if the two ever differed, the read below would find nothing.
    const std::string key = ent::CommitSearchContext{"team/api", filters, {}, {}, false}.cache_key(digest);
    const std::string stored = R"([{"sha":"1","author_name":"user1","message":"m","repository":"team/api"}])";
    cache->set(key, stored, 10);
    const auto [processing, data] = utils::get_cached_data(*cache, digest, "team/api", filters);
    EXPECT_FALSE(processing);
    ASSERT_TRUE(data);
    // Reading a hit leaves the stored text as it was, byte for byte; writing the parsed commits
    // back in another form would show here.
    EXPECT_EQ(cache->get(key), stored);
    // Another user's digest finds nothing.
    EXPECT_FALSE(utils::get_cached_data(*cache, "other", "team/api", filters).second);

    // The commits as given (the search's selection is made before); each author with the
    // repositories of their commits.
    const auto [full, none] = utils::get_wrapped_result({"team/api"}, *data, {"e"}, false);
    EXPECT_EQ(full["commits"], *data);
    EXPECT_EQ(full["author_commit_counts"], Json::parse(R"({"user1":{"total_items":1,"repositories":["team/api"]}})"));
    // The last list given is handed back as the second half of the result, untouched.
    EXPECT_EQ(none, std::vector<std::string>{"e"});

    Json twelve = Json::array();
    // Odd positions are by a and even ones by b, which makes six commits each.
    for (int i = 0; i < 12; ++i) twelve.push_back(Json{{"author_name", i % 2 ? "a" : "b"}});
    const auto summary = utils::get_wrapped_result({}, twelve, {}, true).first;
    // The summary reports the total of all twelve commits but lists five of them. The counts by
    // author are taken over the whole twelve, or b could not reach six.
    EXPECT_EQ(summary["total_commits"], 12);
    EXPECT_EQ(summary["commits"].size(), 5u);
    EXPECT_EQ(summary["author_commit_counts"]["b"]["total_items"], 6);

    // The word processing in place of commits marks a repository whose search is still running. It
    // is not JSON, so it has to be recognised before the entry is parsed.
    cache->set(ent::CommitSearchContext{"team/web", filters, {}, {}, false}.cache_key(digest), "processing", 10);
    EXPECT_EQ(utils::get_all_cached_data(*cache, digest, {"team/web"}, filters).first, true);
    // All or nothing: team/api is in the cache, yet no data comes back while team/web is still
    // being processed. The next line shows the same for a repository with no entry, so a partial
    // result is not taken for a whole one.
    EXPECT_FALSE(utils::get_all_cached_data(*cache, digest, {"team/api", "team/web"}, filters).second);
    EXPECT_FALSE(utils::get_all_cached_data(*cache, digest, {"team/api", "team/none"}, filters).second);
}

}  // namespace
}  // namespace github_records_test
