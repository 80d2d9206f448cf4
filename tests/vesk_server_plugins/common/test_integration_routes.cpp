// The integration routes and the OAuth2 road end to end over HTTP on loopback: a
// fixture OAuth2 plug-in on the real host services (SQLite store, in-process cache)
// against a fake provider.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "fakes/oauth2_provider.hpp"
#include "support/free_port.hpp"
#include "support/log_capture.hpp"
#include "support/whole_log.hpp"
#include "vesk_core/crypto/encoding.hpp"
#include "oauth2_fixture_plugin.hpp"
#include "vesk_core/host/services.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/fastapi.hpp"

namespace vesk_test::oauth2_fixture {
namespace {

namespace h = vesk_server_plugins::handler;
using vesk_server_plugins::common::helper::base64url_decode_padded;

constexpr const char* kCallback = "https://app.example/oauth/done";
constexpr const char* kPrefix = "/connectors/fixture_oauth";

// What a test looks at in one HTTP answer. A status of 0 means that no answer came at all, so a
// failed connection cannot be taken for an HTTP code.
struct Answer {
    int status = 0;
    Json body;
    std::string location;
};

// Each test gets its own provider, data directory, cache and server, so accounts and states do not
// leak between tests. The same email address is given a token under two clients: reader, created
// with the flag true, may read integrations, while plain, created with false, is refused.
class IntegrationRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("VESK_WHITELISTED_KEYS");
        // mkdtemp writes the final name into this buffer, so it must be a modifiable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/vesk-integrations-XXXXXX";
        data_dir = ::mkdtemp(pattern);
        config = std::make_shared<vesk_core::ConfigService>();
        config->set_override("FIXTURE_OAUTH_BASE_URL", provider.base_url());
        store = vesk_core::host::build_store_services(*config, data_dir);
        cache = vesk_core::cache::CacheService::in_memory();

        vesk_core::http::ServerSettings settings;
        settings.threads = 16;
        app = std::make_unique<vesk_core::http::HttpApplication>(settings);
        handler = std::make_unique<h::FastApiHttpHandler>(
            *app, "/connectors/", std::make_shared<h::auth::ApiKeyAuthenticationSchema>(store.verify_client_service));
        const auto services = vesk_core::host::plugin_services(config, cache, store);
        plugins = vesk_core::plugin::load_plugins({fixture_class()}, services, {handler.get()});
        // Not owned: the vector keeps the object alive. The cast is unchecked and holds because
        // the fixture class is the only one loaded.
        plugin = static_cast<FixtureOAuth2Plugin*>(plugins.at(0).get());
        // Port 0 lets the system choose a free one. The plug-ins are loaded before the start, and
        // the public address can be set only after it, so a plug-in must read VESK_API_URL when it
        // builds a link, not while it loads.
        port = app->start("127.0.0.1", 0);
        config->set_override("VESK_API_URL", "http://127.0.0.1:" + std::to_string(port));

        reader_key = store.client_aware_service->create_client("reader", true).api_key;
        plain_key = store.client_aware_service->create_client("plain", false).api_key;
        const auto issued = store.get_user_service->issue_token(reader_key, "alice@example.com", std::nullopt);
        user_id = issued.user.id;
        token = issued.token;
        plain_token = store.get_user_service->issue_token(plain_key, "alice@example.com", std::nullopt).token;
    }

    void TearDown() override {
        // The server stops first, so no request is still using the store when its directory is
        // deleted.
        app->stop();
        unsetenv("VESK_WHITELISTED_KEYS");
        std::filesystem::remove_all(data_dir);
    }

    static Answer answer_of(const httplib::Result& result) {
        Answer answer;
        if (!result) return answer;
        answer.status = result->status;
        answer.location = result->get_header_value("Location");
        // With exceptions off, a body that is not JSON, such as an empty one on a redirect, gives
        // a discarded value instead of throwing.
        answer.body = Json::parse(result->body, nullptr, false);
        return answer;
    }

    // An empty key leaves the key header out. For the token, nullopt leaves the header out while
    // an empty string sends it empty, and the identity test needs both.
    httplib::Headers identity(const std::string& key, const std::optional<std::string>& authorization) const {
        httplib::Headers headers;
        if (!key.empty()) headers.emplace("X-Api-Key", key);
        if (authorization) headers.emplace("Authorization", *authorization);
        return headers;
    }
    httplib::Headers reader() const { return identity(reader_key, "Bearer " + token); }

    Answer call(const std::string& method, const std::string& route, const httplib::Headers& headers,
                const std::string& body = "") {
        httplib::Client client("127.0.0.1", port);
        const std::string path = kPrefix + route;
        if (method == "POST") return answer_of(client.Post(path.c_str(), headers, body, "application/json"));
        if (method == "DELETE") return answer_of(client.Delete(path.c_str(), headers));
        return answer_of(client.Get(path.c_str(), headers));
    }

    // POST /integrations for an OAuth2 link; the provider's authorization address.
    std::string start_authorization(const std::string& callback_url = kCallback) {
        const auto started = call("POST", "/integrations", reader(), Json{{"callback_url", callback_url}}.dump());
        EXPECT_EQ(started.status, 200) << started.body.dump();
        return started.body["data"]["url"].get<std::string>();
    }

    // The user's consent at the provider: the address the browser is sent back to. The
    // test client percent-decodes "Location", so the padded state comes back with a bare
    // "=" in its query value, as some providers and browsers send it: the callback must
    // read the value whole.
    std::string consent(const std::string& authorization_url) {
        // The base address ends in its port, so the digits after the last colon are the port, and
        // what follows the base in the authorization address is path and query. httplib does not
        // follow redirects by default, so the 302 itself is seen.
        httplib::Client browser("127.0.0.1", std::stoi(provider.base_url().substr(provider.base_url().rfind(':') + 1)));
        const auto res = browser.Get(authorization_url.substr(provider.base_url().size()).c_str());
        EXPECT_TRUE(res && res->status == 302);
        return res ? res->get_header_value("Location") : "";
    }

    // The browser arriving at our callback route (path and query of `address`).
    Answer arrive(const std::string& address) {
        httplib::Client browser("127.0.0.1", port);
        const std::string origin = "http://127.0.0.1:" + std::to_string(port);
        // Cuts off the server's own origin when the address starts with it: with port 8080 the
        // origin has 21 characters, and the request starts at the 22nd. A bare path is passed on
        // unchanged, which arrive_with relies on.
        return answer_of(browser.Get(address.substr(address.rfind(origin, 0) == 0 ? origin.size() : 0).c_str()));
    }
    Answer arrive_with(const std::vector<std::pair<std::string, std::string>>& query) {
        return arrive(vesk_core::http_client::with_query(std::string(kPrefix) + "/success-authorize-callback", query));
    }

    static std::string query_value(const std::string& url, const std::string& name) {
        httplib::Params params;
        // Values come back percent-decoded, and a missing name reads as an empty string. Without a
        // question mark, npos + 1 wraps to 0 and the whole text is parsed as a query. The parser
        // sits in httplib's detail namespace, which is not part of its public interface.
        httplib::detail::parse_query_text(url.substr(url.find('?') + 1), params);
        const auto found = params.find(name);
        return found == params.end() ? "" : found->second;
    }

    // Links `login` through the whole OAuth2 road; the callback route's answer.
    Answer link(const std::string& login, const std::string& callback_url = kCallback) {
        provider.set_next_account(login);
        return arrive(consent(start_authorization(callback_url)));
    }

    // Members are destroyed in reverse order, so the plug-ins go before the handler, the server,
    // the cache and the store they were built on, and the provider outlives them all.
    FakeOAuth2Provider provider;
    std::string data_dir;
    std::shared_ptr<vesk_core::ConfigService> config;
    vesk_core::host::StoreServices store;
    std::shared_ptr<vesk_core::cache::CacheService> cache;
    std::unique_ptr<vesk_core::http::HttpApplication> app;
    std::unique_ptr<h::FastApiHttpHandler> handler;
    std::vector<std::unique_ptr<vesk_core::plugin::Plugin>> plugins;
    FixtureOAuth2Plugin* plugin = nullptr;
    int port = 0;
    std::string reader_key, plain_key, user_id, token, plain_token;
};

TEST_F(IntegrationRoutes, AuthorizationAddressCarriesAOneTimeStateInTheCache) {
    const std::string url = start_authorization();
    EXPECT_EQ(url.rfind(provider.base_url() + "/authorize?", 0), 0u) << url;
    EXPECT_EQ(query_value(url, "redirect_uri"),
              "http://127.0.0.1:" + std::to_string(port) + "/connectors/fixture_oauth/success-authorize-callback");

    const std::string state = query_value(url, "state");
    EXPECT_EQ(state.size() % 4, 0u);
    const auto payload_text = base64url_decode_padded(state);
    ASSERT_TRUE(payload_text);
    const Json payload = Json::parse(*payload_text);
    const auto client = store.client_aware_service->get_client_by_api_key(reader_key);
    ASSERT_TRUE(client);
    const std::string code = payload.at("state_code").get<std::string>();
    EXPECT_EQ(code.size(), 86u);
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
    // Key order and blanks are fixed too, because this exact text forms the cache key checked
    // next; serialising the same object differently would make the lookup miss.
    EXPECT_EQ(*payload_text, R"({"client_id": ")" + client->id + R"(", "user_id": ")" + user_id +
                                 R"(", "state_code": ")" + code + R"("})");
    EXPECT_EQ(cache->get("fixture_oauth-cache-state-" + *payload_text), kCallback);
}

TEST_F(IntegrationRoutes, SuccessfulCallbackRedirectsToTheCallerAndWorksOnce) {
    const std::string callback_url = "https://app.example/done?tenant=t1";
    provider.set_next_account("octo");
    const std::string back = consent(start_authorization(callback_url));
    const Answer done = arrive(back);
    EXPECT_EQ(done.status, 307) << done.body.dump() << " back=" << back;
    EXPECT_EQ(done.location, callback_url);

    ASSERT_TRUE(plugin->last_callback);
    EXPECT_EQ(plugin->last_callback->parameter("scope"), "read");
    EXPECT_TRUE(plugin->last_callback->parameter("code").has_value());
    EXPECT_FALSE(plugin->last_callback->parameter("state").has_value());
    EXPECT_EQ(plugin->last_callback->state.at("user_id"), user_id);

    EXPECT_EQ(call("GET", "/integration-exists", reader()).body["data"], Json({{"has_integration", true}}));
    const Answer record = call("GET", "/integrations/octo", reader());
    EXPECT_EQ(record.body["data"]["user_identifier"], "octo");
    EXPECT_EQ(record.body["data"]["connector"], "fixture_oauth");

    // The very same address a second time: code and state are unchanged, but the first arrival
    // used the state up.
    const Answer again = arrive(back);
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.body, Json({{"detail", "invalid_request"}}));
}

TEST_F(IntegrationRoutes, StatesThatAreMissingBrokenUnknownOrTamperedAreRefused) {
    const std::string good = query_value(start_authorization(), "state");
    std::string tampered_text = *base64url_decode_padded(good);
    // The text ends in a quote and a brace, so the third character from the end is the last one of
    // the state code. Swapping it for A, or for B if it was A, always changes it and keeps the
    // JSON valid; only the cache lookup can refuse it.
    tampered_text[tampered_text.size() - 3] = tampered_text[tampered_text.size() - 3] == 'A' ? 'B' : 'A';
    // 19 bytes leave one over after six groups of three, so the encoding has 26 characters and
    // lacks two padding signs. With a text whose length is a multiple of three no padding would be
    // missing, and the assertion below would stop the test.
    std::string unpadded = vesk_core::crypto::base64url_encode("{\"client_id\": \"xy\"}");
    ASSERT_NE(unpadded.size() % 4, 0u);
    const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
        {{"code", "c"}},
        {{"state", ""}, {"code", "c"}},
        {{"state", "!!!not-base64!!!"}},
        {{"state", vesk_server_plugins::common::helper::base64url_encode_padded("\xff\xfe")}},
        {{"state", vesk_server_plugins::common::helper::base64url_encode_padded("not json")}},
        {{"state", unpadded}},
        {{"state", vesk_server_plugins::common::helper::base64url_encode_padded(tampered_text)}},
        {{"state", vesk_server_plugins::common::helper::base64url_encode_padded(R"({"client_id": "x", "user_id": "y", "state_code": "z"})")}},
    };
    // Each kind of broken state gets the same status and body, so the caller cannot tell which
    // check refused it.
    for (const auto& query : cases) {
        const Answer answer = arrive_with(query);
        EXPECT_EQ(answer.status, 400) << (query.empty() ? "" : query[0].second);
        EXPECT_EQ(answer.body, Json({{"detail", "invalid_request"}}));
    }
    // None of them used up the real state.
    EXPECT_EQ(arrive_with({{"state", good}, {"error", "access_denied"}}).status, 302);
}

TEST_F(IntegrationRoutes, ProviderAndHookFailuresRedirectWithTheirCode) {
    struct Case {
        const char* name;
        std::function<Answer()> run;
        const char* code;
    };
    const std::string callback_url = "https://app.example/done?x=1";
    // Each case needs a fresh state, since every callback with a valid one uses it up.
    const auto state_for = [&] { return query_value(start_authorization(callback_url), "state"); };
    // Links octo in advance; the last case then meets an account that exists.
    ASSERT_EQ(link("octo").status, 307);
    const Case cases[] = {
        {"user cancelled",
         [&] {
             provider.deny_next_consent();
             return arrive(consent(start_authorization(callback_url)));
         },
         "cancelled_error"},
        {"other provider error", [&] { return arrive_with({{"state", state_for()}, {"error", "server_error"}}); },
         "integration_error"},
        {"code refused by the provider", [&] { return arrive_with({{"state", state_for()}, {"code", "bogus"}}); },
         "integration_error"},
        {"account already linked", [&] { return link("octo", callback_url); }, "duplicate_user_error"},
    };
    for (const auto& c : cases) {
        const Answer answer = c.run();
        EXPECT_EQ(answer.status, 302) << c.name;
        // The address already has a query, so the code is joined with an ampersand; the test on
        // registered codes covers an address without one, where a question mark is used.
        EXPECT_EQ(answer.location, callback_url + "&error=" + c.code) << c.name;
    }
    // An empty error is no error: the hook runs.
    provider.set_next_account("second");
    const std::string back = consent(start_authorization());
    EXPECT_EQ(arrive(back + "&error=").status, 307);
    EXPECT_EQ(plugin->last_callback->parameter("error"), "");
}

// Every road by which a link fails leaves one warning naming the plug-in, the code the
// browser carries and the cause, and none of the values the callback carried.
TEST_F(IntegrationRoutes, EveryFailedLinkLogsOneWarningWithItsCauseAndNoSecret) {
    struct Case {
        const char* name;
        std::function<std::string()> back;  // the address the browser arrives at
        const char* code;
        const char* cause;
    };
    const std::string dead_provider = "http://127.0.0.1:" + std::to_string(vesk_test::unused_loopback_port());
    std::string replayed;
    const Case cases[] = {
        {"no state", [&] { return std::string(kPrefix) + "/success-authorize-callback?code=code-without-state"; },
         "invalid_request", "the callback carries no state"},
        {"unknown or expired state",
         [&] {
             const std::string url = start_authorization();
             const auto payload = base64url_decode_padded(query_value(url, "state"));
             EXPECT_TRUE(payload);
             const std::string back = consent(url);
             // Takes the entry out by hand, which leaves the same picture as an expired state:
             // well-formed, once issued, no longer stored.
             cache->take("fixture_oauth-cache-state-" + payload.value_or(""));
             return back;
         },
         "invalid_request", "the state is unknown, expired or already used"},
        {"replayed state",
         [&] {
             replayed = consent(start_authorization());
             // The first arrival succeeds before the log capture begins, so only the replay is
             // counted.
             EXPECT_EQ(arrive(replayed).status, 307);
             return replayed;
         },
         "invalid_request", "the state is unknown, expired or already used"},
        {"user cancelled",
         [&] {
             provider.deny_next_consent();
             return consent(start_authorization());
         },
         "cancelled_error", "the user refused consent at the provider"},
        {"provider error",
         [&] { return consent(start_authorization()) + "&error=server_error"; }, "integration_error",
         "the provider answered error=server_error"},
        {"token endpoint refuses the code",
         [&] {
             const std::string back = consent(start_authorization());
             // A provider that echoes the code in its refusal: the warning must not.
             provider.fail_next("/token", 400,
                                R"({"error": "invalid_grant", "error_description": "code )" + query_value(back, "code") +
                                    R"( is unknown"})");
             return back;
         },
         "integration_error", "token exchange refused"},
        {"token endpoint unreachable",
         [&] {
             const std::string back = consent(start_authorization());
             // Changed after the consent, so only the token exchange meets the closed port. The
             // override outlasts this case.
             config->set_override("FIXTURE_OAUTH_BASE_URL", dead_provider);
             return back;
         },
         "integration_error", "connect"},
        {"answer without a token",
         [&] {
             const std::string back = consent(start_authorization());
             // Puts the provider's address back before the token request; otherwise this case
             // would fail on the connection and never get to the trimmed answer.
             config->set_override("FIXTURE_OAUTH_BASE_URL", provider.base_url());
             provider.trim_next_token_answers({"access_token"});
             return back;
         },
         "integration_error", "JSON error 403"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first two letters of the case name make the login: "replayed state" gives acct-re.
        // Both token endpoint cases share acct-to, which does not matter, because neither of them
        // gets as far as linking.
        provider.set_next_account(std::string("acct-") + c.name[0] + c.name[1]);
        const std::string back = c.back();
        // Starts only after the address is ready, so the one line counted below comes from the
        // failing arrival alone.
        vesk_test::LogCapture log({vesk_core::log::get("vesk_server_plugins.common.link")});
        const Answer answer = arrive(back);
        EXPECT_NE(answer.status, 307);
        const std::string text = log.text();
        std::size_t lines = 0;
        // Counts line ends, continuing one past each hit; two warnings, or one spread over two
        // lines, would both give 2.
        for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) ++lines;
        EXPECT_EQ(lines, 1u) << text;
        EXPECT_NE(text.find(std::string("warning")), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("Linking an account on fixture_oauth failed (") + c.code + "): "), std::string::npos)
            << text;
        EXPECT_NE(text.find(c.cause), std::string::npos) << text;
        for (const char* member : {"code", "state"}) {
            const std::string value = query_value(back, member);
            // An empty text is found in any string, so the case without a state would fail here
            // without this test.
            if (!value.empty()) {
                EXPECT_EQ(text.find(value), std::string::npos) << member << " in " << text;
            }
        }
        EXPECT_EQ(text.find(FakeOAuth2Provider::kClientSecret), std::string::npos) << text;
        EXPECT_EQ(text.find(token), std::string::npos) << text;
    }
}

// The provider's `error` is named only when it is one of the authorization endpoint's
// registered codes: any other text may be anything, a secret the callback carried too,
// which is not bent into another shape before it could be hidden.
TEST_F(IntegrationRoutes, AProviderErrorIsNamedOnlyWhenItIsARegisteredCode) {
    const std::string unnamed = "the provider answered an error code that is not one of OAuth's registered codes";
    // Contains characters that percent-encoding changes. It is sent as access_token in every case
    // and in one case also as error, and must not appear in the log from either place.
    const std::string slashed = "ya29/with/slashes+and=more-0123456789";
    struct Case {
        std::string error;
        const char* code;
        std::string cause;
    };
    const Case cases[] = {
        {"temporarily_unavailable", "integration_error", "the provider answered error=temporarily_unavailable"},
        {"access_denied", "cancelled_error", "the user refused consent at the provider"},
        {"invalid_grant", "integration_error", unnamed},  // the token endpoint's word, not this one's
        {"Server_Error", "integration_error", unnamed},
        {"", "integration_error", unnamed},  // the code itself, set below
        {slashed, "integration_error", unnamed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const std::string back = consent(start_authorization());
        // An empty entry stands for the code issued in this round, which is not known when the
        // table is built.
        const std::string error = c.error.empty() ? query_value(back, "code") : c.error;
        // The state as the address holds it (its padding bare), up to the next parameter.
        const auto state_at = back.find("state=") + 6;
        // When no further parameter follows, find gives npos and the length becomes so large that
        // substr runs to the end of the text.
        const std::string state = back.substr(state_at, back.find('&', state_at) - state_at);
        std::string log;
        {
            // The log is copied out before the capture ends with this block; the checks after it
            // work on the copy.
            vesk_test::WholeLog whole;
            EXPECT_EQ(arrive(back + "&access_token=" + vesk_core::http_client::url_encode(slashed) +
                             "&error=" + vesk_core::http_client::url_encode(error))
                          .location,
                      std::string(kCallback) + "?error=" + c.code);
            log = whole.text();
        }
        EXPECT_NE(log.find(std::string("Linking an account on fixture_oauth failed (") + c.code + "): " + c.cause),
                  std::string::npos)
            << log;
        vesk_test::expect_no_secret_in(
            log, {{"state", state}, {"code", query_value(back, "code")}, {"carried token", slashed}});
        if (c.error.empty()) {
            EXPECT_EQ(log.find("error=" + error), std::string::npos) << log;
        }
    }
}

TEST_F(IntegrationRoutes, ConcurrentCallbacksWithOneStatePassOnce) {
    provider.set_next_account("racer");
    const std::string back = consent(start_authorization());
    // Eight browsers bring the same address at once. Looking up and removing the state has to be
    // one step: if it were two, several could see it before it is gone. One gets 307 and seven get
    // 400.
    constexpr int kRacers = 8;
    std::atomic<int> redirected{0}, refused{0};
    std::vector<std::thread> racers;
    for (int i = 0; i < kRacers; ++i) {
        racers.emplace_back([&] {
            const int status = arrive(back).status;
            if (status == 307) ++redirected;
            if (status == 400) ++refused;
        });
    }
    for (auto& racer : racers) racer.join();
    EXPECT_EQ(redirected, 1);
    EXPECT_EQ(refused, kRacers - 1);
    // A single exchange shows that the losers are turned away before the provider is contacted.
    EXPECT_EQ(provider.token_requests(), 1);
}

TEST_F(IntegrationRoutes, SelectReadAndRemoveAnswerSuccessOrTheErrorText) {
    ASSERT_EQ(link("octo").status, 307);
    ASSERT_EQ(link("hubot").status, 307);
    const std::string missing =
        "Integration does not exist: No nobody account found on fixture_oauth. Please integrate first.";
    struct Case {
        const char* method;
        const char* route;
        httplib::Headers headers;
        Json data;
    };
    // The rows run in order and build on each other: hubot is selected, octo is removed, and the
    // second removal then finds nothing. A failure is told in the data with status 200, not by an
    // HTTP error code.
    const Case cases[] = {
        {"POST", "/integrations/nobody", reader(), Json{{"success", false}, {"error", missing}}},
        {"POST", "/integrations/hubot", reader(), Json{{"success", true}}},
        {"GET", "/integrations/nobody", reader(), Json{{"success", false}, {"error", missing}}},
        {"GET", "/integrations/octo", identity(plain_key, "Bearer " + plain_token),
         Json{{"success", false}, {"error", "Client is not authorized to get integrations"}}},
        {"DELETE", "/integrations/octo", reader(), Json{{"success", true}}},
        {"DELETE", "/integrations/octo", reader(),
         Json{{"success", false},
              {"error", "Integration does not exist: No octo account found on fixture_oauth. Please integrate first."}}},
    };
    for (const auto& c : cases) {
        const Answer answer = call(c.method, c.route, c.headers);
        EXPECT_EQ(answer.status, 200) << c.method << " " << c.route;
        EXPECT_EQ(answer.body, Json({{"data", c.data}, {"meta", nullptr}})) << c.method << " " << c.route;
    }
    // The second removal of octo finds no record and so sends no revocation.
    EXPECT_EQ(provider.revoked_tokens().size(), 1u);
    const auto remaining = store.third_party_integration_service->get_integrations(
        store.client_aware_service->get_client_by_api_key(reader_key)->id, user_id, "fixture_oauth");
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0].user_identifier, "hubot");
    EXPECT_TRUE(remaining[0].selected);
}

TEST_F(IntegrationRoutes, CustomConfigurationAndBodiesThatAreNeither) {
    const auto configure = [&](const std::string& body) { return call("POST", "/integrations", reader(), body); };
    // auth_type decides the branch: with custom, the callback_url is not checked, though its value
    // would be refused as an address in the OAuth2 branch.
    const Answer created = configure(R"({"auth_type": "custom", "configuration": {"name": "k1", "api_key": "s"},
                                        "callback_url": "ignored"})");
    EXPECT_EQ(created.status, 200);
    EXPECT_EQ(created.body["data"], Json::parse(R"({"result": {"user_identifier": "k1"}, "success": true})"));

    // A different api_key under the same name is a conflict, not an update. Here the error is a
    // real 409, unlike the routes that answer 200 with success false.
    const Answer again = configure(R"({"auth_type": "custom", "configuration": {"name": "k1", "api_key": "t"}})");
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.body["detail"], "Integration conflict: Account k1 is already exists on fixture_oauth integration. "
                                    "To reintegrate, please remove old integration first.");

    // A body must match one of two forms: auth_type is compared with case and blanks, null does
    // not count as absent, the configuration must be an object, and so must the body itself.
    for (const char* body : {R"({"configuration": {"name": "k2"}})", R"({"auth_type": "oauth2"})",
                             R"({"auth_type": null, "callback_url": "https://a/"})",
                             R"({"auth_type": "OAuth2", "callback_url": "https://a/"})",
                             R"({"auth_type": " custom", "configuration": {}})",
                             R"({"auth_type": "custom", "configuration": "text"})", R"(["callback_url"])", R"("x")"}) {
        EXPECT_EQ(configure(body).status, 422) << body;
    }
}

TEST_F(IntegrationRoutes, IdentityIsCheckedKeyFirstThenBearerToken) {
    // Set after the server has started, so the list has to be read at request time to count for
    // these requests.
    setenv("VESK_WHITELISTED_KEYS", "master-key", 1);
    const std::string body = Json{{"callback_url", kCallback}}.dump();
    struct Case {
        const char* name;
        httplib::Headers headers;
        int status;
        const char* detail;
    };
    // In the first two rows a valid token does not help, because the key is judged first. The
    // master key passes that step but belongs to no client, hence 403 and not 401. A null detail
    // means that only the status is checked.
    const Case cases[] = {
        {"no key", identity("", "Bearer " + token), 401, "Invalid API key."},
        {"unknown key", identity("nope", "Bearer " + token), 401, "Invalid API key."},
        {"master key", identity("master-key", "Bearer " + token), 403,
         "Not a valid client (are you using a master key?)"},
        {"no token", identity(reader_key, std::nullopt), 401,
         "The user token is missing: send it as \"Authorization: Bearer <token>\", or on the MCP endpoints as "
         "\"X-Api-Key: <key>:<token>\"."},
        {"empty token header", identity(reader_key, ""), 401, nullptr},
        {"lower-case scheme", identity(reader_key, "bearer " + token), 401, "Unauthorized."},
        {"no blank", identity(reader_key, "Bearer" + token), 401, "Unauthorized."},
        {"token of another client", identity(reader_key, "Bearer " + plain_token), 401, nullptr},
    };
    for (const auto& c : cases) {
        const Answer answer = call("POST", "/integrations", c.headers, body);
        EXPECT_EQ(answer.status, c.status) << c.name;
        if (c.detail != nullptr) {
            EXPECT_EQ(answer.body["detail"], c.detail) << c.name;
        }
        EXPECT_EQ(call("GET", "/integration-exists", c.headers).status, c.status) << c.name;
    }
}

TEST_F(IntegrationRoutes, KeyCheckAndIdentityReadOneKeyHeader) {
    setenv("VESK_WHITELISTED_KEYS", "master-key", 1);
    const std::string body = Json{{"callback_url", kCallback}}.dump();
    const auto with = [&](std::initializer_list<std::pair<const std::string, std::string>> headers) {
        return call("POST", "/integrations", httplib::Headers(headers), body);
    };
    // The master key passes the key check; a client's key under a name that only looks
    // like the key header must not become the identity.
    const Answer smuggled =
        with({{"X-Api-Key", "master-key"}, {"X_Api_Key", reader_key}, {"Authorization", "Bearer " + token}});
    EXPECT_EQ(smuggled.status, 403) << smuggled.body.dump();
    EXPECT_EQ(smuggled.body["detail"], "Not a valid client (are you using a master key?)");
    // The underscore name alone counts as no key at all, while a different case of the right name
    // is the same header, as HTTP field names ignore case.
    EXPECT_EQ(with({{"X_Api_Key", reader_key}, {"Authorization", "Bearer " + token}}).status, 401);
    EXPECT_EQ(with({{"x-api-key", reader_key}, {"Authorization", "Bearer " + token}}).status, 200);
    // A blank before the colon is malformed HTTP: refused before any check.
    const Answer spaced = with({{"X-Api-Key ", reader_key}, {"Authorization", "Bearer " + token}});
    EXPECT_EQ(spaced.status, 400);
    EXPECT_EQ(spaced.body["detail"], "Malformed header field name.");
}

TEST_F(IntegrationRoutes, NulInTheAccountIdentifierIsRefusedWhole) {
    ASSERT_EQ(link("octo").status, 307);
    for (const char* method : {"POST", "GET", "DELETE"}) {
        // %00 becomes a NUL in the decoded path. Text cut at that point would name the account oc,
        // a different one from octo, so the whole request is refused.
        const Answer answer = call(method, "/integrations/oc%00to", reader());
        EXPECT_EQ(answer.status, 400) << method << " " << answer.body.dump();
        EXPECT_EQ(answer.body["detail"], "Path parameter 'user_identifier' must not contain a NUL character.")
            << method;
    }
    // The account is still there, so the refused DELETE did not act on it.
    EXPECT_EQ(call("GET", "/integrations/octo", reader()).status, 200);
}

TEST_F(IntegrationRoutes, CallbackAddressMustBeAnAbsoluteHttpUrl) {
    // The refused forms are another scheme, an address without scheme or host, control characters
    // in the text, and an empty string. The address later goes into a Location header, where a
    // line break would start a new field.
    for (const char* bad : {"javascript:alert(1)", "/relative/path", "ftp://files.example/x", "//app.example/x",
                            "https://app.example/\r\nSet-Cookie: a=b", "https://app.example/x\ty",
                            "https://app.example/\x01", "http://", ""}) {
        const Answer answer = call("POST", "/integrations", reader(), Json{{"callback_url", bad}}.dump());
        EXPECT_EQ(answer.status, 422) << bad << " " << answer.body.dump();
        EXPECT_NE(answer.body.dump().find("Callback URL must be an absolute http or https URL"), std::string::npos)
            << answer.body.dump();
    }
    // Accepted are a query with a fragment, plain http with a port, and a scheme in capitals,
    // since scheme names ignore case.
    for (const char* good : {"https://app.example/done?x=1#f", "http://127.0.0.1:9/cb", "HTTPS://APP.EXAMPLE/"}) {
        EXPECT_EQ(call("POST", "/integrations", reader(), Json{{"callback_url", good}}.dump()).status, 200) << good;
    }
}

}  // namespace
}  // namespace vesk_test::oauth2_fixture
