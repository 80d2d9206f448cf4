// The four X routes over HTTP and MCP against the fake X: what reaches X, the answers
// one level down in the envelope, X's failures as 400, the request rules, and the
// thread rebuilt in at most four requests.
#include <gtest/gtest.h>

#include "fakes/hostile_json.hpp"
#include "vesk_core/http_client/url_path.hpp"
#include "x_host.hpp"

namespace x_test {
namespace {

using vesk_test::HostileJson;

// Fixture for the route tests. GoogleTest builds a new object for each test, so each one gets its
// own `host` with the account "ada" linked, and tweets or failures a test needs are set up in its
// body.
class XRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without the
        // linked account.
        ASSERT_EQ(host.link("ada").status, 307);
        // Drops whatever linking recorded, so that indexes such as `sent[0]` and the emptiness
        // checks count only the test's own calls.
        host.x.clear_api_requests();
    }
    // Takes explicit headers for tests that call as somebody else; the overload below fills in the
    // linked user's.
    Answer post(const std::string& route, const Json& body, const httplib::Headers& headers) {
        return host.call("POST", "/connectors/twitter" + route, headers, body);
    }
    Answer post(const std::string& route, const Json& body) { return post(route, body, host.user()); }
    // Reads the stored record on each call, so the result is the access token as it stands at that
    // moment. A test that must compare against an earlier token has to keep a copy.
    std::string token() const { return host.stored_form("ada")["access_token"].get<std::string>(); }

    XHost host;
};

// The expected queries are ordered lists, so a parameter that is added, lost or moved fails the
// test.
TEST_F(XRoutes, SearchSendsTheTrimmedQueryWithLangAndOnlyGivenParameters) {
    host.x.add_tweet(Json{{"id", "1"}, {"text", "hello world"}, {"author_id", "11"}, {"lang", "en"},
                          {"created_at", "2024-05-01T10:00:00.000Z"}});
    // The query loses its outer whitespace and gains the language as an operator: " \n hello\t"
    // with lang "en" goes out as "hello lang:en". `response_fields` must not show up in what X
    // receives.
    const auto found = post("/tweet_search", Json{{"query", " \n hello\t"}, {"lang", "en"},
                                                   {"tweet_fields", {"created_at", "lang"}},
                                                   {"response_fields", {"data"}}});
    ASSERT_EQ(found.status, 200) << found.body.dump();
    // This is the envelope's own `meta`; X's answer sits one level down, under `data`.
    EXPECT_EQ(found.body["meta"], nullptr);
    EXPECT_EQ(found.body["data"]["data"][0]["lang"], "en");
    const auto sent = host.x.api_requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/2/tweets/search/recent");
    // `max_results` was not given, yet 10 is sent: leaving it out selects the default. The
    // explicit null further down behaves differently.
    EXPECT_EQ(sent[0].query, (std::vector<std::pair<std::string, std::string>>{
                                 {"query", "hello lang:en"}, {"max_results", "10"}, {"tweet.fields", "created_at,lang"}}));
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + token());

    host.x.clear_api_requests();
    // An explicit null removes the parameter altogether, so only the query is sent. Nothing
    // matches the word, and X's bare count must come through unchanged.
    const auto none = post("/tweet_search", Json{{"query", "nothing"}, {"max_results", nullptr}});
    EXPECT_EQ(none.body["data"], Json({{"meta", {{"result_count", 0}}}}));
    EXPECT_EQ(host.x.api_requests()[0].query, (std::vector<std::pair<std::string, std::string>>{{"query", "nothing"}}));
}

// Each case breaks one search in its own way and expects status 400 with an exact detail: a common
// prefix naming the call, then what X answered.
TEST_F(XRoutes, XFailuresAre400WithTheCallsPrefixAndNoToken) {
    struct Case {
        const char* name;
        // Runs just before the case's request. The blank query needs no arrangement: it passes
        // validation, and the 400 quoted in its detail is the one X gave.
        std::function<void()> arrange;
        Json body;
        std::string detail;
    };
    // Order matters here. "token refused" ends the access token, and a token with a known lifetime
    // is not renewed on a 401, so the cases after it run with an ended token and rely on scripted
    // answers. A new case that needs X to accept the token belongs before it.
    const std::vector<Case> cases{
        {"blank query", [] {}, Json{{"query", "   "}},
         "Invalid Twitter API response: Twitter API error for search recent tweets: Request failed with code 400: "
         "One or more parameters to your request was invalid."},
        {"rate limit", [this] { host.x.rate_limit_next(); }, Json{{"query", "a"}},
         "Invalid Twitter API response: Twitter API error for search recent tweets: Request failed with code 429: "
         "Too Many Requests"},
        {"token refused", [this] { host.x.provider.expire_access_tokens(); }, Json{{"query", "a"}},
         "Invalid Twitter API response: Twitter API error for search recent tweets: Request failed with code 401: "
         "Unauthorized"},
        {"not JSON", [this] { host.x.provider.fail_next("/2/tweets/search/recent", 200, "<html>ok</html>", "text/html"); },
         Json{{"query", "a"}},
         "Invalid Twitter API response: Twitter API error for search recent tweets: X answered 200 with a body that "
         "is not JSON"},
        {"no content", [this] { host.x.provider.fail_next("/2/tweets/search/recent", 204, "", "application/json"); },
         Json{{"query", "a"}},
         "Invalid Twitter API response: Twitter API error for search recent tweets: X answered 204 with no content"},
        {"reset content", [this] { host.x.provider.fail_next("/2/tweets/search/recent", 205, "", "application/json"); },
         Json{{"query", "a"}},
         "Invalid Twitter API response: Twitter API error for search recent tweets: X answered 205 with no content"},
        {"null", [this] { host.x.provider.fail_next("/2/tweets/search/recent", 200, "null", "application/json"); },
         Json{{"query", "a"}},
         "Invalid Twitter API response: Twitter API error for search recent tweets: X answered 200 with JSON that is "
         "not an object"},
    };
    // Read once, ahead of the loop: no case renews the token, so this stays the one sent
    // throughout.
    const std::string access = token();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto failed = post("/tweet_search", c.body);
        EXPECT_EQ(failed.status, 400);
        EXPECT_EQ(failed.body.value("detail", ""), c.detail);
        // Searches the whole body rather than just `detail`, so a token leaking into another
        // member is caught too.
        EXPECT_EQ(failed.body.dump().find(access), std::string::npos);
    }
}

TEST_F(XRoutes, LookupsKeepPartialErrorsAsDataAndEncodeOnePathSegment) {
    host.x.add_tweet(Json{{"id", "1"}, {"text", "hi"}, {"author_id", "11"}});
    // One id exists and one does not. X reports the missing one in `errors` beside the data it
    // found, and the route must pass both on with status 200 instead of treating it as a failure.
    const auto tweets = post("/get_tweets", Json{{"ids", {"1", "404"}}});
    ASSERT_EQ(tweets.status, 200);
    EXPECT_EQ(tweets.body["data"]["data"][0]["id"], "1");
    EXPECT_EQ(tweets.body["data"]["errors"][0]["resource_id"], "404");

    // The repeated field is deliberate input: "location" given twice must reach X once, as checked
    // on `sent[1]` below.
    const auto one = post("/get-users", Json{{"username", "ada"}, {"user_fields", {"location", "location"}}});
    EXPECT_EQ(one.body["data"]["data"], Json({{"id", "11"}, {"name", "Ada Lovelace"}, {"username", "ada"},
                                              {"location", "London"}}));
    const auto many = post("/get-users", Json{{"usernames", {"ada", "grace"}}});
    EXPECT_EQ(many.body["data"]["data"].size(), 2u);
    // The answer is ignored, since only the path that reaches X matters. Unescaped, the "?" would
    // start a query with a parameter `x` and the "#" would cut off the rest.
    post("/get-users", Json{{"id", "7?x=1#y"}});
    // The tweet lookup made first is `sent[0]`, so the user lookups start at index 1.
    const auto sent = host.x.api_requests();
    EXPECT_EQ(sent[1].path, "/2/users/by/username/ada");
    EXPECT_EQ(sent[1].query_param("user.fields"), "location");
    EXPECT_EQ(sent[2].path, "/2/users/by");
    EXPECT_EQ(sent[2].query_param("usernames"), "ada,grace");
    EXPECT_EQ(sent.back().path, "/2/users/7%3Fx%3D1%23y");  // one segment
    EXPECT_FALSE(sent.back().has_query_param("x"));
    // Checks the encoder directly with a slash and a space as well, the slash being the character
    // that would otherwise split the value into two segments.
    EXPECT_EQ(vesk_core::http_client::path_segment("id", "a/b?c#d e"), "a%2Fb%3Fc%23d%20e");
}

// Invalid bodies must be answered 422 with a single error and without any request to X.
TEST_F(XRoutes, RequestRulesRefuseBeforeAnyCall) {
    const std::string one_of = "Value error, Only one of the four id(s) / username(s) fields must be provided.";
    struct Case {
        const char* route;
        Json body;
        std::string message;  // "" when accepted by validation
    };
    // The identifier rule counts a field as given unless it is absent or null: an empty `id`
    // beside a `username` makes two and is refused, while a null `id` beside `ids` makes one and
    // passes. When that rule and a bogus field are both broken, just the identifier rule is
    // reported. The numeric cases sit one step outside their limits: 513 characters for 512, 9 and
    // 101 for 10 to 100, 101 ids for 100.
    const std::vector<Case> cases{
        {"/get-users", Json::object(), one_of},
        {"/get-users", Json{{"id", "1"}, {"username", "ada"}}, one_of},
        {"/get-users", Json{{"id", ""}, {"username", "ada"}}, one_of},
        {"/get-users", Json{{"ids", {"1"}}, {"usernames", {"ada"}}, {"user_fields", {"bogus"}}}, one_of},
        {"/get-users", Json{{"id", nullptr}, {"ids", {"11"}}}, ""},
        {"/get-users", Json{{"ids", {"11"}}, {"expansions", {"author_id"}}},
         "Value error, expansions must contain valid expansions: affiliation.user_id, most_recent_tweet_id, "
         "pinned_tweet_id"},
        {"/tweet_search", Json{{"query", std::string(513, 'a')}}, "String should have at most 512 characters"},
        {"/tweet_search", Json{{"query", "a"}, {"max_results", 9}}, "Input should be greater than or equal to 10"},
        {"/tweet_search", Json{{"query", "a"}, {"max_results", 101}}, "Input should be less than or equal to 100"},
        {"/get_tweets", Json{{"ids", std::vector<std::string>(101, "1")}}, "List should have at most 100 items after validation, not 101"},
        {"/get_thread", Json{{"id", 5}}, "Input should be a valid string"},
    };
    for (const auto& c : cases) {
        // Cut to 80 characters because some bodies hold hundreds of characters or a hundred ids.
        SCOPED_TRACE(c.body.dump().substr(0, 80));
        // The accepted case leaves a request behind, which would fail the emptiness check of the
        // case after it.
        host.x.clear_api_requests();
        const auto answer = post(c.route, c.body);
        if (c.message.empty()) {
            EXPECT_EQ(answer.status, 200) << answer.body.dump();
            continue;
        }
        EXPECT_EQ(answer.status, 422);
        // Must be fatal: the next line reads element 0, which an empty list does not have.
        ASSERT_EQ(answer.body["detail"].size(), 1u) << answer.body.dump();
        EXPECT_EQ(answer.body["detail"][0]["msg"], c.message);
        EXPECT_TRUE(host.x.api_requests().empty());
    }
}

TEST_F(XRoutes, CallersWithoutAnAccountOrWithAMasterKeyAreRefused) {
    const auto other = host.new_caller("other-app", true, "bob@example.com");
    // These headers name no account, so the lookup falls back to the name DEFAULT, which the
    // message repeats; the next call names "grace", who is not linked in this test.
    const auto missing = post("/tweet_search", Json{{"query", "a"}}, other.headers());
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body.value("detail", ""),
              "Integration does not exist: No DEFAULT account found on twitter. Please integrate first.");
    const auto named = post("/tweet_search", Json{{"query", "a"}}, host.user("grace"));
    EXPECT_EQ(named.body.value("detail", ""),
              "Integration does not exist: No grace account found on twitter. Please integrate first.");
    // A master key is no client of its own, so it gets 403 before any account lookup matters, even
    // with a bearer header beside it.
    const auto master = post("/tweet_search", Json{{"query", "a"}}, {{"X-Api-Key", kMasterKey}, {"Authorization", "Bearer x"}});
    EXPECT_EQ(master.status, 403);
    EXPECT_EQ(master.body.value("detail", ""), "Not a valid client (are you using a master key?)");
    EXPECT_TRUE(host.x.api_requests().empty());
}

// Adds one conversation with branches to the linked account. User 11 is ada and 22 is grace. Ada's
// chain is 100, 101, 103; tweet 102 is by somebody else, 104 answers grace rather than ada, and
// 105 is a later reply to a tweet that 103 already continues.
class XThread : public XRoutes {
protected:
    void SetUp() override {
        XRoutes::SetUp();
        // Every tweet built here belongs to conversation "100". With a null `parent` the reference
        // list is left out and `kind` is not read, which is how the root is made.
        const auto tweet = [](const char* id, const char* author, const char* at, const char* parent, const char* kind) {
            Json t{{"id", id}, {"text", std::string("t") + id}, {"author_id", author}, {"conversation_id", "100"},
                   {"created_at", at}};
            if (parent != nullptr) t["referenced_tweets"] = Json::array({{{"type", kind}, {"id", parent}}});
            return t;
        };
        host.x.add_tweet(tweet("100", "11", "2024-05-01T10:00:00.000Z", nullptr, nullptr));
        // Added before its parent 101, so the expected order cannot come from parents being added
        // first.
        host.x.add_tweet(tweet("103", "11", "2024-05-01T10:03:00.000Z", "101", "replied_to"));  // B
        host.x.add_tweet(tweet("101", "11", "2024-05-01T10:01:00.000Z", "100", "replied_to"));  // A
        host.x.add_tweet(tweet("102", "22", "2024-05-01T10:02:00.000Z", "100", "replied_to"));  // grace
        host.x.add_tweet(tweet("104", "11", "2024-05-01T10:04:00.000Z", "102", "replied_to"));  // ada to grace
        host.x.add_tweet(tweet("105", "11", "2024-05-01T10:05:00.000Z", "101", "replied_to"));  // second reply to A
        host.x.clear_api_requests();
    }
    // Expects a successful answer: the first `data` is the envelope's, the second X's list. The
    // order is kept, so comparisons also check the sequence.
    std::vector<std::string> thread_ids(const Answer& answer) {
        std::vector<std::string> ids;
        for (const auto& t : answer.body["data"]["data"]) ids.push_back(t["id"].get<std::string>());
        return ids;
    }
};

TEST_F(XThread, TheAuthorsChainFromAnyTweetInAtMostFourRequests) {
    const auto from_root = post("/get_thread", Json{{"id", "100"}});
    ASSERT_EQ(from_root.status, 200) << from_root.body.dump();
    EXPECT_EQ(thread_ids(from_root), (std::vector<std::string>{"100", "101", "103"}));
    // The thread answer carries its tweets and nothing else, so no `meta` from the search shows
    // through.
    EXPECT_EQ(from_root.body["data"].size(), 1u);
    const auto sent = host.x.api_requests();
    // Starting at the root takes three requests: the tweet, its author, then the search.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].path, "/2/users");
    // The search needs the author's username, not the id stored in the tweet, which is why the
    // user lookup has to come before it.
    EXPECT_EQ(sent[2].query_param("query"), "from:ada to:ada conversation_id:100");
    EXPECT_EQ(sent[2].query_param("max_results"), "100");
    EXPECT_EQ(sent[2].query_param("tweet.fields"), "conversation_id,created_at,text,author_id,referenced_tweets");

    // Starting below the root costs one more request, four in all. Tweet 102 is grace's, yet it
    // yields ada's chain, because the thread follows the author of the root and not of the tweet
    // given.
    for (const char* given : {"103", "102"}) {
        host.x.clear_api_requests();
        EXPECT_EQ(thread_ids(post("/get_thread", Json{{"id", given}})), (std::vector<std::string>{"100", "101", "103"}));
        EXPECT_EQ(host.x.api_requests().size(), 4u);
    }
    const Json via_mcp = host.mcp_call("twitter", "twitter_get_thread", Json{{"request", {{"id", "103"}}}}, host.key + ":" + host.token);
    EXPECT_FALSE(via_mcp.value("isError", false)) << via_mcp.dump();
}

TEST_F(XThread, EarlyAnswersComeBackAsTheyCameAndMissingMembersAreXs502) {
    // An unknown tweet is not an HTTP error: X's `errors` come back with status 200 and no `data`
    // list.
    const auto unknown = post("/get_thread", Json{{"id", "999"}});
    EXPECT_EQ(unknown.status, 200);
    EXPECT_FALSE(unknown.body["data"].contains("data"));
    EXPECT_EQ(unknown.body["data"]["errors"][0]["resource_id"], "999");

    host.x.add_tweet(Json{{"id", "200"}, {"text", "lonely"}, {"author_id", "22"}, {"conversation_id", "200"},
                          {"created_at", "2024-05-02T00:00:00.000Z"}});
    // The root exists but has no replies by its author, so the result is the empty search answer
    // and not a thread of one tweet.
    const auto lonely = post("/get_thread", Json{{"id", "200"}});
    EXPECT_EQ(lonely.body["data"], Json({{"meta", {{"result_count", 0}}}}));

    // What the thread cannot do without is X's fault, named with the record and the member.
    host.x.add_tweet(Json{{"id", "300"}, {"text", "no author"}, {"conversation_id", "300"}});
    // No user 77 is known to the fake, so here the tweet is complete and the author lookup is what
    // comes back without `data`.
    host.x.add_tweet(Json{{"id", "400"}, {"text", "gone author"}, {"author_id", "77"}, {"conversation_id", "400"}});
    // The first two cases fail through the tweets stored above and leave `path` null, so their
    // `member` and `kind` are unused fillers. The others damage one member of an otherwise good
    // answer, located by a JSON pointer.
    const struct {
        const char* id;
        const char* path;  // armed with `kind` at `member`, or none
        const char* member;
        HostileJson kind;
        std::string detail;
    } cases[] = {
        {"300", nullptr, "", HostileJson::kText, "X answered the root tweet without a text 'author_id'."},
        {"400", nullptr, "", HostileJson::kText, "X answered the author lookup without a list 'data'."},
        {"100", "/2/users", "/data", HostileJson::kList, "X answered the author lookup without a user in 'data'."},
        {"100", "/2/users", "/data/0/username", HostileJson::kWrongType,
         "X answered the author without a text 'username'."},
        {"100", "/2/tweets/search/recent", "/data/0/created_at", HostileJson::kWrongType,
         "X answered a searched tweet without a text 'created_at'."},
        {"100", "/2/tweets/search/recent", "/data/0/id", HostileJson::kList,
         "X answered a searched tweet without a text 'id'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        if (c.path != nullptr) host.x.answer_hostile_json(c.path, c.member, c.kind);
        const auto broken = post("/get_thread", Json{{"id", c.id}});
        // 502 and not the 400 used for X's refusals: X answered, but without something the thread
        // is built from.
        EXPECT_EQ(broken.status, 502);
        EXPECT_EQ(broken.body.value("detail", std::string()), c.detail);
        // Armed again so that the tool call meets the same damaged answer as the route did.
        if (c.path != nullptr) host.x.answer_hostile_json(c.path, c.member, c.kind);
        const Json tool = host.mcp_call("twitter", "twitter_get_thread", Json{{"request", {{"id", c.id}}}},
                                        host.key + ":" + host.token);
        EXPECT_TRUE(tool.value("isError", false));
        // The tool must carry the very text the route gives as `detail`, so both ways in name the
        // same record and member.
        EXPECT_EQ(tool.value("structuredContent", Json::object()).value("error", std::string()), c.detail);
    }
}

// Tools take the route's body wrapped in `request`, and the key and token joined by a colon as one
// credential.
TEST_F(XRoutes, TheToolsAnswerLikeTheRoutes) {
    const std::string api_key = host.key + ":" + host.token;
    // No tweet is added in this test: a search without matches and, below, a lookup of an absent
    // id must both count as successful tool calls.
    const Json search = host.mcp_call("twitter", "twitter_search", Json{{"request", {{"query", "hello"}}}}, api_key);
    EXPECT_FALSE(search.value("isError", false)) << search.dump();
    const Json users = host.mcp_call("twitter", "twitter_get_users", Json{{"request", {{"id", "1"}, {"username", "ada"}}}}, api_key);
    EXPECT_TRUE(users.value("isError", false)) << users.dump();
    // Matched as a substring of the whole result, so the test does not depend on where the tool
    // places the message or what surrounds it.
    EXPECT_NE(users.dump().find("Only one of the four id(s) / username(s) fields must be provided."), std::string::npos);
    const Json tweets = host.mcp_call("twitter", "twitter_get_tweets", Json{{"request", {{"ids", {"1"}}}}}, api_key);
    EXPECT_FALSE(tweets.value("isError", false)) << tweets.dump();
}

}  // namespace
}  // namespace x_test
