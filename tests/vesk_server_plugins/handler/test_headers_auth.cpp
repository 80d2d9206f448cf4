// Request headers in their two forms and the API-key check with master keys.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "fixture_plugin.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/header.hpp"

namespace vesk_server_plugins::handler {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(Headers, RawHeadersAreFoundInAnyCaseAndLaterWins) {
    const HttpHeaders empty(Pairs{});
    // Lookup on an empty header list yields an empty optional, so a caller can tell an absent
    // header from one sent with an empty value.
    EXPECT_FALSE(empty.get_header("x-api-key"));
    EXPECT_FALSE(empty.authorization());
    // The first two entries are one name to HTTP, so "second" replaces " k " whichever spelling is
    // asked for.
    const HttpHeaders headers(Pairs{{"X-Api-Key", " k "}, {"x-api-key", "second"}, {"content-type", "text/plain"}});
    for (const char* name : {"x-api-key", "X-API-KEY", "X-Api-Key"}) EXPECT_EQ(headers.get_header(name), "second");
    EXPECT_EQ(headers.content_type(), "text/plain");
    EXPECT_EQ(HttpHeaders(Pairs{{"X-Api-Key", " k "}}).get_header("x-api-key"), " k ") << "values are kept as sent";
}

TEST(Headers, RecordReadsEachFieldUnderItsHttpNameThroughTheSameLookup) {
    // The record holds a missing API key as "" but a missing authorization as an empty optional,
    // so x_api_key alone cannot show whether the header was sent.
    const auto none = ExposedDefaultHeaders::from_headers({});
    EXPECT_EQ(none.x_api_key, "");
    EXPECT_FALSE(none.authorization);
    const Pairs pairs{{"X-Api-Key", "a"},          {"x_api_key", "b"},        {"X-Api-Key ", "c"},
                      {"Authorization", "Bearer t"}, {"X-Vesk-Integration", "me@x"}, {"Host", "ignored"},
                      {"USER-AGENT", "ua"},          {"X-Forwarded-Proto", "https"}};
    const auto record = ExposedDefaultHeaders::from_headers(pairs);
    // "x_api_key" and "X-Api-Key " are other names to HTTP: the record and the key check
    // both take "X-Api-Key", so neither can be handed a key the other did not see.
    EXPECT_EQ(record.x_api_key, "a");
    // HEADER_KEY is the name the key check itself uses, which ties this lookup to the record's
    // field.
    EXPECT_EQ(HttpHeaders(pairs).get_header(auth::ApiKeyAuthenticationSchema::HEADER_KEY), "a");
    EXPECT_EQ(record.authorization, "Bearer t");
    EXPECT_EQ(record.x_vesk_integration, "me@x");
    EXPECT_EQ(record.user_agent, "ua");
    EXPECT_EQ(record.x_forwarded_proto, "https");
    EXPECT_FALSE(record.x_forwarded_for);
    // As a model the record takes its field names only.
    const auto parsed = model::parse<ExposedDefaultHeaders>(vesk_core::Json{{"X-Api-Key", "a"}});
    EXPECT_EQ(parsed.x_api_key, "");
}

TEST(Headers, ManyHeadersBuildInLinearTime) {
    // A name search per header took 51 s for 200,000 headers.
    Pairs pairs;
    // Room for 200,000 generated names plus the one repeat below, so growth of the input is not
    // part of the test.
    pairs.reserve(200001);
    for (int i = 0; i < 200000; ++i) pairs.emplace_back("X-Header-" + std::to_string(i), "v");
    // This repeats "X-Header-7" in another case. The entry count therefore stays at 200,000 and
    // index 7, the place of the first spelling, ends up holding "last".
    pairs.emplace_back("x-header-7", "last");
    const auto start = std::chrono::steady_clock::now();
    const HttpHeaders headers(pairs);
    const auto record = ExposedDefaultHeaders::from_headers(pairs);
    // The limit covers both builds, the lookup object and the record, since each walks the full
    // list.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(headers.entries().size(), 200000u);
    EXPECT_EQ(headers.entries()[7].second, "last") << "a repeated name keeps its first place, with the later value";
    EXPECT_EQ(headers.get_header("X-HEADER-199999"), "v");
    EXPECT_EQ(record.x_api_key, "");
}

class ApiKeys : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a master key left set here would be
    // accepted in later tests.
    void TearDown() override { unsetenv("VESK_WHITELISTED_KEYS"); }
    // A null key sends no header at all, while "" sends the header with an empty value. The two
    // differ below: the first is refused without a client call, the second costs one.
    bool check(const char* key, bool only_whitelisted = false) {
        Pairs pairs;
        if (key != nullptr) pairs.emplace_back("x-api-key", key);
        return schema.is_authenticated(HttpHeaders(pairs), only_whitelisted);
    }
    // It must stay declared before schema, whose initializer copies this pointer. Sharing the
    // object lets a test read the call count of the very service the schema asks.
    std::shared_ptr<vesk_test::fixture::CountingClients> clients = std::make_shared<vesk_test::fixture::CountingClients>();
    auth::ApiKeyAuthenticationSchema schema{clients};
};

TEST_F(ApiKeys, MasterKeysAreTrimmedAndBlanksDropped) {
    unsetenv("VESK_WHITELISTED_KEYS");
    EXPECT_TRUE(auth::ApiKeyAuthenticationSchema::whitelisted_keys().empty());
    // Splitting at the commas gives " a ", "", " b", "\tc\t", " a " and "". Trimming and dropping
    // blanks leaves a, b, c, a, so duplicates and order are kept.
    setenv("VESK_WHITELISTED_KEYS", " a ,, b,\tc\t, a ,", 1);
    EXPECT_EQ(auth::ApiKeyAuthenticationSchema::whitelisted_keys(), (std::vector<std::string>{"a", "b", "c", "a"}));
}

TEST_F(ApiKeys, DecidesByMasterKeyOrClientService) {
    setenv("VESK_WHITELISTED_KEYS", "master", 1);
    // Master keys are compared exactly with the key as sent: " master" and "MASTER" miss the list
    // and cost one client call each. With only_whitelisted set, "client-key" is refused without
    // asking the client service, though the same key passes when the flag is off.
    const struct {
        const char* key;
        bool only_whitelisted;
        bool expected;
        int client_calls;
    } cases[] = {
        {nullptr, false, false, 0},       {nullptr, true, false, 0},       {"master", false, true, 0},
        {"master", true, true, 0},        {"client-key", true, false, 0},  {"client-key", false, true, 1},
        {" master", false, false, 1},     {"MASTER", false, false, 1},     {"", false, false, 1},
        {"unknown", false, false, 1},
    };
    for (const auto& c : cases) {
        // Resetting for each row makes client_calls the count of that row alone.
        clients->calls = 0;
        EXPECT_EQ(check(c.key, c.only_whitelisted), c.expected) << (c.key ? c.key : "(none)") << c.only_whitelisted;
        EXPECT_EQ(clients->calls.load(), c.client_calls) << (c.key ? c.key : "(none)");
    }
    try {
        schema.verify_authenticated(HttpHeaders(Pairs{{"X-API-KEY", "unknown"}}));
        // Without this line the test would pass when nothing is thrown, as the checks on the error
        // sit in the catch block.
        FAIL();
    } catch (const vesk_core::UnauthorizedException& error) {
        EXPECT_EQ(error.message(), "Invalid API key.");
        EXPECT_EQ(error.status_code(), 401);
    }
}

// Throws for every key, which is a different outcome from answering false.
class FailingClients : public vesk_core::authentication::VerifyClientService {
public:
    bool is_api_key_valid(const std::string&) const override { throw std::runtime_error("store down"); }
};

TEST_F(ApiKeys, ErrorOfTheClientServicePassesThrough) {
    // The key "k" has to miss the master keys, or the failing service would not be asked. Its
    // error must not turn into a refusal of the key, since the key was never judged.
    const auth::ApiKeyAuthenticationSchema failing(std::make_shared<FailingClients>());
    EXPECT_THROW(failing.verify_authenticated(HttpHeaders(Pairs{{"X-Api-Key", "k"}})), std::runtime_error);
}

}  // namespace
}  // namespace vesk_server_plugins::handler
