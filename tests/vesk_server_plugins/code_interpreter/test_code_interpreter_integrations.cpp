// Registering, reading, selecting and removing sandbox keys over HTTP.
#include <gtest/gtest.h>

#include "code_interpreter_host.hpp"

namespace code_interpreter_test {
namespace {

const char* const kIntegrations = "/connectors/code_interpreter/integrations";

TEST(CodeInterpreterIntegrations, RegistrationStoresTheKeyUnchangedAndAnswersTheRecordsIdAndName) {
    CodeInterpreterHost host;
    // The key has blanks at both ends and a tab inside, so any trimming or cleaning on the way to
    // the store would show. The unknown field "extra" does not make the request fail.
    const auto answer =
        host.call("POST", kIntegrations, host.user(),
                  Json{{"auth_type", "custom"},
                       {"configuration", {{"user_identifier", "work"}, {"api_key", " e2b_key\twith blanks "}, {"extra", 1}}}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    const Json& data = answer.body["data"];
    EXPECT_EQ(data["success"], true);
    EXPECT_EQ(data["result"]["configuration_name"], "work");
    const auto record = host.stored("work");
    ASSERT_TRUE(record);
    // The id is compared with the record read straight from the store, so the answer has to name
    // the record that was really written.
    EXPECT_EQ(data["result"]["configuration_id"], record->id);
    EXPECT_EQ(record->auth_string, " e2b_key\twith blanks ");
    EXPECT_TRUE(record->auth_scopes.empty());
    EXPECT_EQ(host.call("GET", "/connectors/code_interpreter/integration-exists", host.user()).body["data"],
              Json({{"has_integration", true}}));
    // The sandbox service is not asked: a key is stored without a trial call.
    EXPECT_TRUE(host.e2b.requests().empty());
}

TEST(CodeInterpreterIntegrations, RefusesConfigurationsWithTheirOwnTexts) {
    CodeInterpreterHost host;
    // Each case pairs a configuration with the exact detail it must be refused with.
    struct Case {
        Json configuration;
        const char* detail;
    };
    // The name is checked before the key: the empty object lacks both and is told only about
    // user_identifier. An absent field and an unusable one have different texts, and null, a
    // number and an empty text all count as present but unusable.
    const Case cases[] = {
        {Json::object(), "Missing user_identifier"},
        {Json{{"api_key", "k"}}, "Missing user_identifier"},
        {Json{{"user_identifier", ""}, {"api_key", "k"}}, "User identifier must be a non-empty string"},
        {Json{{"user_identifier", 7}, {"api_key", "k"}}, "User identifier must be a non-empty string"},
        {Json{{"user_identifier", nullptr}, {"api_key", "k"}}, "User identifier must be a non-empty string"},
        {Json{{"user_identifier", "work"}}, "Missing api_key"},
        {Json{{"user_identifier", "work"}, {"api_key", ""}}, "API key must be a non-empty string"},
        {Json{{"user_identifier", "work"}, {"api_key", 12}}, "API key must be a non-empty string"},
    };
    for (const auto& [configuration, detail] : cases) {
        SCOPED_TRACE(configuration.dump());
        const auto answer = host.call("POST", kIntegrations, host.user(),
                                      Json{{"auth_type", "custom"}, {"configuration", configuration}});
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.body["detail"], detail);
    }
    // Several refused cases used the name "work", so this shows that a refusal leaves nothing in
    // the store. It has to come before the registration below.
    EXPECT_FALSE(host.stored("work"));
    // A single blank is a name like any other.
    EXPECT_EQ(host.register_key(" ", "k").status, 200);
    EXPECT_TRUE(host.stored(" "));
}

// A name can be registered once; a second attempt is refused and does not replace the key.
TEST(CodeInterpreterIntegrations, ASecondRecordUnderOneNameIsTheStoresRefusal) {
    CodeInterpreterHost host;
    ASSERT_EQ(host.register_key("work", "first").status, 200);
    const auto again = host.register_key("work", "second");
    EXPECT_EQ(again.status, 400);
    // Only the start is compared, because the rest of the detail is the store's own text.
    EXPECT_EQ(again.body["detail"].get<std::string>().rfind("Failed to save Code Interpreter configuration: ", 0), 0u)
        << again.body.dump();
    // The first key is still in place after the refusal.
    EXPECT_EQ(host.stored("work")->auth_string, "first");
}

TEST(CodeInterpreterIntegrations, RefusesOAuth2AndItsCallback) {
    CodeInterpreterHost host;
    // The body has a callback_url and no custom configuration, which makes it a request for the
    // OAuth2 flow.
    const auto oauth = host.call("POST", kIntegrations, host.user(), Json{{"callback_url", "https://app.example/back"}});
    EXPECT_EQ(oauth.status, 501);
    EXPECT_EQ(oauth.body["detail"],
              "OAuth2 authorization not supported by this plugin. Provide a custom configuration instead.");
    // With or without a state the answer is the same. The call carries no credentials, so the
    // refusal does not depend on who is asking.
    for (const char* path : {"/connectors/code_interpreter/success-authorize-callback",
                             "/connectors/code_interpreter/success-authorize-callback?state=abc"}) {
        const auto callback = host.call("GET", path, {});
        EXPECT_EQ(callback.status, 400) << path;
        EXPECT_EQ(callback.body["detail"], "invalid_request");
    }
}

TEST(CodeInterpreterIntegrations, ReadingAnswersTheRecordWithoutItsKeyToClientsAllowedToRead) {
    CodeInterpreterHost host;
    ASSERT_EQ(host.register_key("work", "secret-sandbox-key").status, 200);
    const auto read = host.call("GET", "/connectors/code_interpreter/integrations/work", host.user());
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(read.body["data"]["user_identifier"], "work");
    EXPECT_EQ(read.body["data"]["connector"], "code_interpreter");
    // Two checks: the field is missing from the record, and the search through the whole body
    // would also find the key under some other name.
    EXPECT_FALSE(read.body["data"].contains("auth_string"));
    EXPECT_EQ(read.body.dump().find("secret-sandbox-key"), std::string::npos);

    // A second client, created without the permission to read integrations.
    const auto other = host.new_caller("no-reads", false);
    const auto refused = host.call("GET", "/connectors/code_interpreter/integrations/work", other.headers());
    // The refusal is told inside the data, as success false with an error text, and not as an
    // error detail.
    EXPECT_EQ(refused.body["data"],
              Json({{"success", false}, {"error", "Client is not authorized to get integrations"}}));
}

TEST(CodeInterpreterIntegrations, SelectAndRemoveOfAnUnknownNameAnswerTheNotFoundText) {
    CodeInterpreterHost host;
    // The text holds the name asked for, here "personal", and the connector, so both are fixed by
    // the comparison.
    const std::string expected =
        "Integration does not exist: No personal account found on code_interpreter. Please integrate first.";
    // On this path POST selects a record and DELETE removes it; both answer an unknown name alike.
    for (const char* method : {"POST", "DELETE"}) {
        const auto answer = host.call(method, "/connectors/code_interpreter/integrations/personal", host.user());
        EXPECT_EQ(answer.body["data"], Json({{"success", false}, {"error", expected}})) << method;
    }
    ASSERT_EQ(host.register_key("work", "k").status, 200);
    // The same DELETE on a name that exists. It was the user's only record, so the check after it
    // must find no integration left.
    EXPECT_EQ(host.call("DELETE", "/connectors/code_interpreter/integrations/work", host.user()).body["data"],
              Json({{"success", true}}));
    EXPECT_EQ(host.call("GET", "/connectors/code_interpreter/integration-exists", host.user()).body["data"],
              Json({{"has_integration", false}}));
}

TEST(CodeInterpreterIntegrations, AMasterKeyIsNoClientForTheIntegrationRoutes) {
    CodeInterpreterHost host;
    // From a user, an empty configuration would be refused with "Missing user_identifier". Getting
    // the client text instead shows that the caller is checked before the configuration.
    const auto registration = host.call("POST", kIntegrations, CodeInterpreterHost::master(),
                                        Json{{"auth_type", "custom"}, {"configuration", Json::object()}});
    EXPECT_NE(registration.status, 200);
    EXPECT_EQ(registration.body["detail"], "Not a valid client (are you using a master key?)");
}

}  // namespace
}  // namespace code_interpreter_test
