// The GitHub access layer against the fake GitHub: the REST call (query, headers, errors,
// Link pages), the paging meta, repository resolution, the search, the GraphQL call with
// its errors and retries, the organisation lookup and revocation.
#include <gtest/gtest.h>

#include "fakes/github_server.hpp"
#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/http/error_responses.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/gql/exception.hpp"
#include "vesk_server_plugins/github/helper/common.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"
#include "vesk_server_plugins/github/helper/organization.hpp"
#include "vesk_server_plugins/github/helper/pagination.hpp"
#include "vesk_server_plugins/github/helper/revoke.hpp"
#include "vesk_server_plugins/github/helper/search.hpp"
#include "vesk_server_plugins/github/http/github_error.hpp"

namespace github_access_test {
namespace {

using vesk_core::Json;
using vesk_server_plugins::auth::BearerTokenAuthentication;
namespace gh = vesk_server_plugins::github;
namespace helper = vesk_server_plugins::github::helper;

// Gives its tests a fake GitHub server with one issued token, and the addresses and credential
// needed to call the helpers against it. Tests script or seed the fake, make a call, and then read
// back the requests it recorded; clearing those first limits a count to the step that follows.
// Settings flow from the fake into config and from there into addresses, which are taken once
// during construction, while revocation is also handed config itself. The tests outside the
// fixture check query encoding, Link parsing and page bounds, which need no server.
class GithubAccess : public ::testing::Test {
protected:
    GithubAccess() : token(github.issue_token("octocat")), credential(token) {
        // The overrides must be in place before the addresses are read from config on the next
        // line, or they would not point at the fake.
        for (const auto& [key, value] : github.settings()) config.set_override(key, value);
        addresses = gh::http::GithubAddresses::from_config(config);
    }

    // A plain GET with no body, for tests where just the path and the parameters matter.
    gh::entities::GithubAPIResponse get(const std::string& path, const Json& params = Json::object()) {
        return helper::send_request_to_github(credential, path, params, nullptr, addresses);
    }
    // Runs the call and hands back the error for several checks, which EXPECT_THROW cannot do.
    // Other exception types pass through and fail the test.
    template <class Call>
    static gh::http::GithubApiError github_error(Call call) {
        try {
            call();
        } catch (const gh::http::GithubApiError& error) {
            // Returned by value, so the error outlives the catch block.
            return error;
        }
        ADD_FAILURE() << "no GithubApiError";
        // Status 0 equals no expected status, so the caller's own check fails too, after the
        // failure already noted.
        return gh::http::GithubApiError(0, "none");
    }

    // The order of these members matters, because they are initialised in it: the token is issued
    // by the server and the credential is built from the token.
    vesk_test::FakeGithubServer github;
    vesk_core::ConfigService config;
    gh::http::GithubAddresses addresses;
    std::string token;
    BearerTokenAuthentication credential;
};

// A space becomes "+", so a real plus sign has to become "%2B", or it would be read back as a
// space. The colon stays as it is, while slash, ampersand, equals sign and non-ASCII bytes are
// escaped.
TEST(GithubQuery, KeepsQualifiersReadableAndEscapesWhatGithubWouldMisread) {
    // In the date the colons stay and the plus of the offset is escaped: "10:30:00+07:00" turns
    // into "10:30:00%2B07:00".
    const struct {
        Json value;
        const char* encoded;
    } cases[] = {
        {"repo:octo/hello is:open", "repo:octo%2Fhello+is:open"},
        {"reactions-+1", "reactions-%2B1"},
        {"2025-02-02T10:30:00+07:00", "2025-02-02T10:30:00%2B07:00"},
        {"café", "caf%C3%A9"},
        {"a&b=c", "a%26b%3Dc"},
        {30, "30"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(helper::encode_github_query(Json{{"v", c.value}}), std::string("v=") + c.encoded) << c.value.dump();
    }
    // Parameters keep the order in which they were written and are not sorted by name; other tests
    // compare whole query strings and rely on this.
    EXPECT_EQ(helper::encode_github_query(Json{{"q", "x"}, {"page", 2}, {"per_page", 5}}), "q=x&page=2&per_page=5");
    EXPECT_EQ(helper::encode_github_query(Json::object()), "");
    // The parameters must be an object, and a list as a value has no form in the query; both are
    // refused and not guessed at.
    EXPECT_THROW(helper::encode_github_query(Json::array()), std::invalid_argument);
    EXPECT_THROW(helper::encode_github_query(Json{{"v", Json::array()}}), std::invalid_argument);
}

// Elements are read from left to right, and the first one that cannot be read ends the work:
// relations before it are kept, those after it are lost.
TEST(GithubLinkHeader, ReadsEachRelationAndStopsAtTheFirstBrokenElement) {
    // Puts per_page=5 in front of the page, so a reader that searched for "page=" anywhere would
    // take 5 for the page number.
    const auto link = [](const char* page, const char* rel) {
        return std::string("<https://api.github.com/repositories/1/issues?per_page=5&") + page + ">; rel=\"" + rel + "\"";
    };
    // Compare the two broken headers: "<broken>" at the end leaves prev and next in place, while
    // "page=x" at the start also costs the sound "last" behind it.
    const struct {
        std::optional<std::string> header;
        std::map<std::string, std::int64_t> pages;
    } cases[] = {
        {std::nullopt, {}},
        {"", {}},
        {link("page=2", "next") + ", " + link("page=5", "last"), {{"next", 2}, {"last", 5}}},
        {link("page=1", "first") + ", " + link("page=3", "prev") + ", " + link("page=5", "next") + ", " +
             link("page=9", "last"),
         {{"first", 1}, {"prev", 3}, {"next", 5}, {"last", 9}}},
        {"<https://api.github.com/x?per_page=5>; rel=\"next\"", {}},
        {link("page=3", "prev") + ", " + link("page=4", "next") + ", <broken>", {{"prev", 3}, {"next", 4}}},
        {link("page=x", "next") + ", " + link("page=5", "last"), {}},
        // A comma inside an address cuts it there; the first half lacks its ";".
        {"<https://api.github.com/x?q=a,b&page=2>; rel=\"next\"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(helper::parse_link_header_meta(c.header), c.pages) << c.header.value_or("(absent)");
    }
}

// No slash, one slash or two in front of the path must all reach the same address.
TEST_F(GithubAccess, TheRestCallSendsGithubsHeadersAddressAndBody) {
    github.add_repository("octokit-fixture-org", "hello-world");
    for (const char* path : {"repos/octokit-fixture-org/hello-world", "/repos/octokit-fixture-org/hello-world",
                             "//repos/octokit-fixture-org/hello-world"}) {
        const auto answer = get(path);
        EXPECT_EQ(answer.status_code, 200);
        EXPECT_EQ(answer.data["full_name"], "octokit-fixture-org/hello-world");
        // An answer without a Link header gives an empty map, not an error.
        EXPECT_TRUE(answer.pages.empty());
    }
    const auto sent = github.requests();
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& request : sent) {
        EXPECT_EQ(request.path, "/repos/octokit-fixture-org/hello-world");
        // Empty parameters add nothing to the address.
        EXPECT_EQ(request.raw_query, "");
        EXPECT_EQ(request.header("accept"), "application/vnd.github+json");
        EXPECT_EQ(request.header("x-github-api-version"), "2022-11-28");
        EXPECT_EQ(request.header("authorization"), "Bearer " + token);
        // A null body means that no bytes are sent, not the text "null".
        EXPECT_EQ(request.body, "");
    }

    // A body with members goes as JSON; a credential's "Accept" wins.
    github.clear_requests();
    github.script("POST", "/repos/o/r/issues", 201, R"({"number": 7})");
    // A minimal credential with an Accept header of its own, to see which one is sent when both
    // sides bring one.
    class AcceptingCredential : public vesk_server_plugins::auth::AuthenticationScheme {
    public:
        std::string get_token() const override { return "t"; }
        vesk_server_plugins::auth::Headers to_headers() const override {
            return {{"Accept", "application/vnd.github.full+json"}, {"Authorization", "Bearer t"}};
        }
        std::string to_json() const override { return "{}"; }
    } accepting;
    // The method is an option; the calls above that pass none go out as GET.
    helper::RestOptions post;
    post.method = helper::HttpMethod::POST;
    const auto created = helper::send_request_to_github(accepting, "/repos/o/r/issues", Json::object(),
                                                        Json{{"title", "Bug"}}, addresses, post);
    EXPECT_EQ(created.status_code, 201);
    EXPECT_EQ(created.data["number"], 7);
    const auto request = github.requests().at(0);
    EXPECT_EQ(Json::parse(request.body), (Json{{"title", "Bug"}}));
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("accept"), "application/vnd.github.full+json");
}

// Two numbers are kept apart: github_status is what GitHub answered, and status_code is what the
// caller is told. They agree for a 404 and may differ for failures on GitHub's side.
TEST_F(GithubAccess, GithubsErrorsKeepTheirStatusAndMessageAndOddAnswersAre502) {
    auto missing = github_error([&] { get("/repos/nobody/nothing"); });
    EXPECT_EQ(missing.status_code(), 404);
    EXPECT_EQ(missing.github_status(), 404);
    EXPECT_EQ(missing.github_message(), "Not Found");
    EXPECT_EQ(missing.documentation_url(), "https://docs.github.com/rest/repos/repos#get-a-repository");

    // A 4xx answer keeps its status, since the request itself was at fault.
    github.script("POST", "/repos/octokit-fixture-org/errors/labels", 422,
                  R"({"message": "Validation Failed", "errors": [{"resource": "Label", "code": "invalid", "field": "color"}],
                      "documentation_url": "https://developer.github.com/v3/issues/labels/#create-a-label"})");
    helper::RestOptions post;
    post.method = helper::HttpMethod::POST;
    auto invalid = github_error([&] {
        helper::send_request_to_github(credential, "/repos/octokit-fixture-org/errors/labels", Json::object(),
                                       Json{{"name", "foo"}, {"color", "invalid"}}, addresses, post);
    });
    EXPECT_EQ(invalid.status_code(), 422);
    // The message joins the status and GitHub's own sentence; the entries of the "errors" list do
    // not appear in it.
    EXPECT_EQ(invalid.message(), "GitHub API error 422: Validation Failed");

    // GitHub's 5xx answers become 502, and so does a 200 whose body is empty or no JSON: a good
    // status does not help if the answer cannot be read.
    const struct {
        int status;
        const char* body;
        int ours;
    } failures[] = {{500, R"({"message": "Server Error"})", 502}, {503, "<html>unavailable</html>", 502}, {200, "not json", 502},
                    {200, "", 502}};
    for (const auto& failure : failures) {
        github.script("GET", "/odd", failure.status, failure.body);
        EXPECT_EQ(github_error([&] { get("/odd"); }).status_code(), failure.ours) << failure.status << failure.body;
    }
    // A 202 is a success like others and keeps its status.
    github.script("GET", "/stats", 202, "{}");
    EXPECT_EQ(get("/stats").status_code, 202);
    github.script("GET", "/empty", 204, "");
    gh::http::RestOptions may_be_none;
    // Without this option a 204 is an error, as the second half shows; with it, the data comes
    // back as null.
    may_be_none.content = gh::http::AnswerContent::may_be_none;
    const auto empty = helper::send_request_to_github(credential, "/empty", Json::object(), nullptr, addresses, may_be_none);
    EXPECT_EQ(empty.status_code, 204);
    EXPECT_TRUE(empty.data.is_null());
    // A call that needs GitHub's answer has none in a 204.
    github.script("GET", "/empty", 204, "");
    const auto none = github_error([&] { get("/empty"); });
    EXPECT_EQ(none.status_code(), 502);
    EXPECT_EQ(none.message(), "GitHub answered 204 with no content");
}

// GitHub sends no total, so it is worked out from the last page: the full pages before it plus the
// items it holds.
TEST_F(GithubAccess, ThePageMetaCountsTheLastPageWithOneExtraRequest) {
    // Thirteen issues at three a page make five pages with one issue on the last, so the total is
    // 4 * 3 + 1 = 13.
    github.add_issues("octokit-fixture-org", "paginate-issues", 13);
    const std::string path = "/repos/octokit-fixture-org/paginate-issues/issues";
    const Json params{{"state", "open"}, {"per_page", 3}, {"page", 2}};
    const auto page = get(path, params);
    // The second page is neither first nor last, so all four relations are present.
    EXPECT_EQ(page.pages, (std::map<std::string, std::int64_t>{{"prev", 1}, {"next", 3}, {"last", 5}, {"first", 1}}));
    github.clear_requests();
    const auto meta = helper::create_github_pagination_meta(page.pages, 3, 2, page.data.size(), path, params,
                                                            credential, addresses);
    EXPECT_EQ(meta, (Json{{"page", 2}, {"limit", 3}, {"total", 13}, {"total_page", 5}, {"has_next", true}, {"has_prev", true}}));
    const auto extra = github.requests();
    ASSERT_EQ(extra.size(), 1u);
    // The extra request repeats the caller's filters and changes just the page; without "state" it
    // would count another set of issues.
    EXPECT_EQ(extra[0].raw_query, "state=open&per_page=3&page=5");
    EXPECT_EQ(params["page"], 2);  // the caller's map is unchanged

    github.clear_requests();
    // When the current page is the last one known, the total is (page - 1) * limit + items: page 4
    // with 7 items gives 3 * 30 + 7 = 97. No items on page 1 still makes one page. The two flags
    // follow the Link relations and not the page number, so page 3 without "prev" has has_prev
    // false.
    const struct {
        std::map<std::string, std::int64_t> pages;
        std::int64_t page;
        std::int64_t items;
        Json meta;
    } without_request[] = {
        {{}, 1, 12, Json{{"page", 1}, {"limit", 30}, {"total", 12}, {"total_page", 1}, {"has_next", false}, {"has_prev", false}}},
        {{}, 1, 0, Json{{"page", 1}, {"limit", 30}, {"total", 0}, {"total_page", 1}, {"has_next", false}, {"has_prev", false}}},
        {{{"prev", 3}, {"first", 1}}, 4, 7,
         Json{{"page", 4}, {"limit", 30}, {"total", 97}, {"total_page", 4}, {"has_next", false}, {"has_prev", true}}},
        {{{"next", 3}}, 2, 30, Json{{"page", 2}, {"limit", 30}, {"total", 60}, {"total_page", 2}, {"has_next", true}, {"has_prev", false}}},
        {{{"last", 3}}, 3, 5, Json{{"page", 3}, {"limit", 30}, {"total", 65}, {"total_page", 3}, {"has_next", false}, {"has_prev", false}}},
    };
    for (const auto& c : without_request) {
        EXPECT_EQ(helper::create_github_pagination_meta(c.pages, 30, c.page, c.items, path, Json::object(), credential,
                                                        addresses),
                  c.meta);
    }
    // None of the five cases needed GitHub, because the items at hand were enough for the sum.
    EXPECT_TRUE(github.requests().empty());
    try {
        // The parameters are checked even though these values would need no request, so the
        // mistake shows on small results too.
        helper::create_github_pagination_meta({}, 30, 1, 0, path, Json::array(), credential, addresses);
        ADD_FAILURE();
    } catch (const vesk_core::ValueError& error) {
        EXPECT_STREQ(error.what(), "params must be a dictionary");
    }
}

// A bare name belongs to the default owner, while a name with a slash brings its own.
TEST_F(GithubAccess, RepositoriesResolveByFullNameAndTheOrganisationIsListedAHundredAPage) {
    github.add_repository(gh::constant::DEFAULT_OWNER, "core");
    github.add_repository("octocat", "Hello-World", "User");  // a personal account
    // The result follows the list given: the missing repository is left out without an error, and
    // "core", named twice, comes back twice.
    const auto found = helper::get_repository_objects(
        credential, addresses, std::vector<std::string>{"core", "octocat/Hello-World", "octocat/missing", "core"});
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0]["full_name"], "QELT-ADMIN/core");
    EXPECT_EQ(found[1]["full_name"], "octocat/Hello-World");
    EXPECT_EQ(found[2]["full_name"], "QELT-ADMIN/core");
    EXPECT_EQ(github.requests_to("/repos/octocat/Hello-World").size(), 1u);

    // A name that needs escaping stays one path segment.
    github.clear_requests();
    // The text splits at its first slash: "a" is the owner and the rest is the name. Escaping
    // keeps "../" from climbing to another path and "?" from starting a query.
    EXPECT_TRUE(helper::get_repository_objects(credential, addresses, std::vector<std::string>{"a/b/../c?x"}).empty());
    EXPECT_EQ(github.requests().at(0).path, "/repos/a/b%2F..%2Fc%3Fx");

    // With "core" from above the organisation now has 151 repositories, enough to need a second
    // page.
    for (int i = 0; i < 150; ++i) github.add_repository(gh::constant::DEFAULT_OWNER, "r" + std::to_string(1000 + i));
    github.clear_requests();
    // No list at all and the single entry with "*" both mean the whole organisation.
    for (const auto& names : {std::optional<std::vector<std::string>>(),
                              std::optional<std::vector<std::string>>(std::vector<std::string>{"QELT-ADMIN/*"})}) {
        EXPECT_EQ(helper::get_repository_objects(credential, addresses, names).size(), 151u);
    }
    const auto listings = github.requests_to("/orgs/QELT-ADMIN/repos");
    // Two calls with two pages each, 100 and then 51.
    ASSERT_EQ(listings.size(), 4u);
    EXPECT_EQ(listings[0].raw_query, "per_page=100&page=1");
    EXPECT_EQ(listings[1].raw_query, "per_page=100&page=2");
}

// Unset options are handled in two ways: page and page size get their defaults, while sort and
// order are left out of the query.
TEST_F(GithubAccess, TheSearchSendsItsParametersInOrderWithTheSanitisedPage) {
    github.set_search_items(Json::array({Json{{"number", 1}}, Json{{"number", 2}}}));
    vesk_server_plugins::github::requests::GithubSearchIssuePrRequest search;
    search.query = "is:open label:bug";
    search.order = std::nullopt;
    search.page = std::nullopt;
    search.per_page = std::nullopt;
    const auto answer = helper::github_search(search, helper::SearchType::IS_PR, credential, addresses);
    EXPECT_EQ(answer.data["total_count"], 2);
    // The caller's text is put in brackets before the type is added. Without them, "a OR b"
    // followed by "AND is:pr" could bind the type to b alone.
    EXPECT_EQ(github.requests().back().raw_query,
              "q=%28is:open+label:bug%29+AND+is:pr&page=1&per_page=30&advanced_search=true");

    search.query = "(a OR b) AND c";
    search.sort = vesk_server_plugins::github::requests::SearchSortOptions::REACTIONS_PLUS_ONE;
    search.order = vesk_server_plugins::github::requests::SearchOrder::DESC;
    // Values out of range are brought to the nearest bound and not refused: -3 becomes page 1 and
    // 500 becomes 100 a page.
    search.page = -3;
    search.per_page = 500;
    helper::github_search(search, helper::SearchType::IS_ISSUE, credential, addresses);
    const auto request = github.requests().back();
    EXPECT_EQ(request.query_param("q"), "((a OR b) AND c) AND is:issue");
    // Compares from "&sort" on, which fixes the order of the remaining parameters as well as their
    // values.
    EXPECT_EQ(request.raw_query.substr(request.raw_query.find("&sort")),
              "&sort=reactions-%2B1&order=desc&page=1&per_page=100&advanced_search=true");
    // Decoded again, the value still holds its plus sign; sent unescaped, it would have arrived as
    // a space.
    EXPECT_EQ(request.query_param("sort"), "reactions-+1");
}

TEST(GithubPaging, PagesAndPageSizesAreBroughtIntoBounds) {
    // Zero counts as not given and yields 30 a page, while -5 is a number below the range and
    // yields 1. The page number has a lower bound, but 100000 passes unchanged.
    const struct {
        std::optional<std::int64_t> given;
        std::int64_t per_page;
        std::int64_t page;
    } cases[] = {{std::nullopt, 30, 1}, {0, 30, 1}, {-5, 1, 1}, {1, 1, 1}, {100, 100, 100}, {101, 100, 101}, {100000, 100, 100000}};
    for (const auto& c : cases) {
        EXPECT_EQ(helper::get_sanitized_per_page(c.given), c.per_page);
        EXPECT_EQ(helper::get_sanitized_page(c.given), c.page);
    }
}

// GraphQL reports errors inside its answer and not by status, so the helper must look for them and
// throw.
TEST_F(GithubAccess, GraphqlErrorsBecome400WithTheirDetailsBesideTheDetail) {
    try {
        helper::get_organization_node_id_from_name(credential, *vesk_core::cache::CacheService::in_memory(), "ghost",
                                                   addresses);
        ADD_FAILURE();
    } catch (const gh::gql::GraphQLError& error) {
        EXPECT_EQ(error.status_code(), 400);
        // Has to be called inside the catch block, where the exception is still the current one.
        const auto answer = vesk_core::http::error_response(std::current_exception());
        const auto body = Json::parse(answer.body());
        EXPECT_EQ(answer.status(), 400);
        EXPECT_EQ(body["detail"], "Errors occurred while executing the query.");
        ASSERT_EQ(body["details"].size(), 1u);
        // An error without "extensions" is still reported with that member, set to null, so
        // readers find the same two members each time.
        EXPECT_EQ(body["details"][0],
                  (Json{{"message", "Could not resolve to an Organization with the login of 'ghost'."}, {"extensions", nullptr}}));
    }
    // The answer is chosen by the operation name, here "Two". It holds data and errors together,
    // and the errors win: the call throws and the partial data is not returned.
    github.set_graphql_answer("Two", Json{{"data", Json{{"x", 1}}},
                                          {"errors", Json::array({Json{{"message", "a"}, {"extensions", Json{{"code", "X"}}}},
                                                                  Json{{"message", "b"}, {"type", "FORBIDDEN"}}})}});
    try {
        helper::query_github_gql(credential, "query Two { x }", nullptr, addresses);
        ADD_FAILURE();
    } catch (const gh::gql::GraphQLError& error) {
        // Of each error the message and the extensions are kept; the "type" of the second one is
        // dropped.
        EXPECT_EQ(error.extra_info()["details"],
                  Json::parse(R"([{"message": "a", "extensions": {"code": "X"}}, {"message": "b", "extensions": null}])"));
    }
    // An empty error list is no error, and the caller receives what is inside "data", without the
    // wrapper.
    github.set_graphql_answer("Fine", Json{{"data", Json{{"x", 1}}}, {"errors", Json::array()}});
    EXPECT_EQ(helper::query_github_gql(credential, "query Fine { x }", Json::object(), addresses), (Json{{"x", 1}}));
}

TEST_F(GithubAccess, GraphqlRetriesOnlyWhatNeverReachedGithubOrAGatewayFailure) {
    github.set_graphql_answer("Ping", Json{{"data", Json{{"ok", true}}}});
    // Two failures and then the prepared answer: the caller sees just the result, and the three
    // requests show the two retries.
    github.script("POST", "/graphql", 503, R"({"message": "unavailable"})", {}, 2);
    EXPECT_EQ(helper::query_github_gql(credential, "query Ping { ok }", nullptr, addresses), (Json{{"ok", true}}));
    EXPECT_EQ(github.requests_to("/graphql").size(), 3u);

    github.clear_requests();
    // Four scripted failures cover all tries, so the last one is the error that comes out.
    github.script("POST", "/graphql", 502, "bad gateway", {}, 4);
    EXPECT_EQ(github_error([&] { helper::query_github_gql(credential, "query Ping { ok }", nullptr, addresses); })
                  .status_code(),
              502);
    EXPECT_EQ(github.requests_to("/graphql").size(), 4u);  // the first try and three more

    github.clear_requests();
    // A 500 comes out as 502 as well, so the status cannot show whether it was retried; the single
    // request below does.
    github.script("POST", "/graphql", 500, R"({"message": "boom"})");
    EXPECT_EQ(github_error([&] { helper::query_github_gql(credential, "query Ping { ok }", nullptr, addresses); })
                  .status_code(),
              502);
    EXPECT_EQ(github.requests_to("/graphql").size(), 1u);
    // An unknown token gives 401, which is passed on with its own status.
    const BearerTokenAuthentication stranger("gho_unknown");
    EXPECT_EQ(github_error([&] { helper::query_github_gql(stranger, "query Ping { ok }", nullptr, addresses); })
                  .status_code(),
              401);

    // A broken document is ours to fix: nothing is sent.
    github.clear_requests();
    // The closing brace is missing, which is noticed before the network is used.
    EXPECT_THROW(helper::query_github_gql(credential, "query Ping { ok ", nullptr, addresses), std::invalid_argument);
    EXPECT_TRUE(github.requests().empty());

    // No connection at all: tried four times, then the client's error.
    auto closed = addresses;
    // Changed on a copy, so the fixture's own addresses stay usable.
    closed.graphql_url = "http://127.0.0.1:1/graphql";
    // With no answer from GitHub there is no status to report, hence the client's error type and
    // not GithubApiError.
    EXPECT_THROW(helper::query_github_gql(credential, "query Ping { ok }", nullptr, closed),
                 vesk_core::http_client::HttpClientError);
}

// The node id is remembered in the cache under the organisation's name, and the name is sent
// beside the query, not inside it.
TEST_F(GithubAccess, TheOrganisationIdIsAskedOnceAndItsNameTravelsAsAVariable) {
    const auto cache = vesk_core::cache::CacheService::in_memory();
    // Quotes, a backslash and a line break would end or spoil a string literal if the name were
    // pasted into the query text.
    const std::string odd = "Odd \"org\"\\\nname";
    github.set_organization_id("octo-org", "O_kgDOAb");
    github.set_organization_id("Octo-Org", "O_kgDOCd");
    github.set_organization_id(odd, "O_odd");
    EXPECT_EQ(helper::get_organization_node_id_from_name(credential, *cache, "octo-org", addresses), "O_kgDOAb");
    EXPECT_EQ(helper::get_organization_node_id_from_name(credential, *cache, "octo-org", addresses), "O_kgDOAb");
    // Differs from the name before just in capitals and has another id, so the cache must not fold
    // case.
    EXPECT_EQ(helper::get_organization_node_id_from_name(credential, *cache, "Octo-Org", addresses), "O_kgDOCd");
    EXPECT_EQ(helper::get_organization_node_id_from_name(credential, *cache, odd, addresses), "O_odd");
    const auto sent = github.requests_to("/graphql");
    // Four lookups but three requests, because the second "octo-org" came from the cache.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].header("x-github-next-global-id"), "1");
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    // The third request is the one for the odd name, since the cached lookup left no trace in the
    // list.
    const auto body = Json::parse(sent[2].body);
    EXPECT_EQ(body["variables"], (Json{{"login", odd}}));
    // The query text is the same constant whatever the name is; just the variables change.
    EXPECT_EQ(body["query"], helper::kOrganizationIdQuery);

    // An empty cached value is a miss; an unknown organisation leaves nothing behind.
    const auto key = vesk_core::cache::CacheService::build_key("github", "organization", "id", "octo-org");
    cache->set(key, "");
    EXPECT_EQ(helper::get_organization_node_id_from_name(credential, *cache, "octo-org", addresses), "O_kgDOAb");
    EXPECT_THROW(helper::get_organization_node_id_from_name(credential, *cache, "ghost", addresses),
                 gh::gql::GraphQLError);
    // A failed lookup stores nothing, so an organisation created later can be found.
    EXPECT_FALSE(cache->get(vesk_core::cache::CacheService::build_key("github", "organization", "id", "ghost")));
}

// Covers two ways to revoke: one ends the whole grant with every token of that user, the other
// ends a single token.
TEST_F(GithubAccess, RevocationEndsTheGrantWithTheAppsCredentialsAndTheTokenInTheBodyAlone) {
    // A second token of the same user, which shows how far the revocation reaches.
    const std::string other = github.issue_token("octocat");
    helper::revoke_github_access_token(config, token, addresses);
    EXPECT_FALSE(github.is_token_active(token));
    EXPECT_FALSE(github.is_token_active(other));  // the whole grant
    const auto request = github.requests().back();
    EXPECT_EQ(request.method, "DELETE");
    // The path names the application and not the token, so the token does not end up in an
    // address.
    EXPECT_EQ(request.path, std::string("/applications/") + vesk_test::FakeGithubServer::kClientId + "/grant");
    EXPECT_EQ(Json::parse(request.body), (Json{{"access_token", token}}));
    EXPECT_EQ(request.header("accept"), "application/vnd.github+json");
    EXPECT_EQ(request.header("x-github-api-version"), "2022-11-28");
    EXPECT_EQ(request.raw_query, "");

    // The grant is already gone, so a second call fails with GitHub's 404 and does not pass as a
    // success.
    EXPECT_EQ(github_error([&] { helper::revoke_github_access_token(config, token, addresses); }).github_status(), 404);
    // The token alone: the grant's other tokens live on.
    const std::string first = github.issue_token("hubot");
    const std::string second = github.issue_token("hubot");
    helper::revoke_github_token(config, second, addresses);
    EXPECT_TRUE(github.is_token_active(first));
    EXPECT_FALSE(github.is_token_active(second));

    // Each call reads the settings anew.
    config.set_override("GITHUB_CLIENT_SECRET", "changed");
    EXPECT_EQ(github_error([&] { helper::revoke_github_access_token(config, first, addresses); }).github_status(), 401);
    // An empty setting is treated as missing: the call ends with a 500 that names the setting,
    // before a request is made.
    config.set_override("GITHUB_CLIENT_ID", "");
    // Clears the earlier revocations, so that the final check speaks for this last call alone.
    github.clear_requests();
    try {
        helper::revoke_github_access_token(config, first, addresses);
        ADD_FAILURE();
    } catch (const vesk_core::VeskException& error) {
        EXPECT_EQ(error.status_code(), 500);
        EXPECT_NE(error.message().find("GITHUB_CLIENT_ID"), std::string::npos);
    }
    EXPECT_TRUE(github.requests().empty());
}

}  // namespace
}  // namespace github_access_test
