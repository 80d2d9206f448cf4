#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google/auth/service_account.hpp"
#include "vesk_server_plugins/google/router.hpp"

namespace {

using vesk_core::Json;
using vesk_server_plugins::google::auth::GoogleCredentials;
using vesk_server_plugins::google::auth::ServiceAccountGoogleCredentials;
namespace oauth = vesk_server_plugins::google::oauth;

std::shared_ptr<vesk_core::ConfigService> config_with(std::initializer_list<std::pair<const char*, const char*>> values) {
    auto config = std::make_shared<vesk_core::ConfigService>();
    for (const auto& [key, value] : values) config->set_override(key, value);
    return config;
}

std::shared_ptr<vesk_core::ConfigService> client_config() {
    return config_with({{"GOOGLE_TOKEN_URI", "http://127.0.0.1:9/token"},
                        {"GOOGLE_CLIENT_ID", "client-1"},
                        {"GOOGLE_CLIENT_SECRET", "very-secret"}});
}

TEST(GoogleCredentials, HoldsTheExpiryInJakartaTime) {
    struct Case {
        const char* stored;
        const char* held;
    };
    const Case cases[] = {
        {"2025-01-01T10:00:00", "2025-01-01T17:00:00+07:00"},
        {"2025-01-01T10:00:00.500000", "2025-01-01T17:00:00.500000+07:00"},
        {"2025-01-01T10:00:00.123456", "2025-01-01T17:00:00.123456+07:00"},
        {"2025-01-01T10:00:00Z", "2025-01-01T17:00:00+07:00"},
        {"2025-01-01T10:00:00+00:00", "2025-01-01T17:00:00+07:00"},
        {"2025-01-01T10:00:00+07:00", "2025-01-01T10:00:00+07:00"},
        {"2025-01-01T20:00:00", "2025-01-02T03:00:00+07:00"},
        {"2025-01-01", "2025-01-01T07:00:00+07:00"},
    };
    for (const auto& item : cases) {
        const GoogleCredentials credentials("a", "r", std::string(item.stored), client_config());
        EXPECT_EQ(credentials.expiry_text(), item.held) << item.stored;
        const auto text = credentials.to_json();
        EXPECT_NE(text.find(std::string("\"expiry\": \"") + item.held + "\""), std::string::npos) << text;
    }
}

TEST(GoogleCredentials, WritesTheExactJsonFormAndReadsItBack) {
    const auto config = client_config();
    const GoogleCredentials credentials("ya29.tok\xc3\xa9", std::nullopt, std::string("2025-01-01T10:00:00"), config);
    const std::string text = credentials.to_json();
    EXPECT_EQ(text,
              "{\"type\": \"GoogleCredentials\", \"token\": \"ya29.tok\\u00e9\", \"refresh_token\": null, "
              "\"expiry\": \"2025-01-01T17:00:00+07:00\", \"config_data\": {\"GOOGLE_TOKEN_URI\": "
              "\"http://127.0.0.1:9/token\", \"GOOGLE_CLIENT_ID\": \"client-1\"}}");
    EXPECT_EQ(text.find("very-secret"), std::string::npos);

    const auto back = GoogleCredentials::from_json(text, config);
    EXPECT_EQ(back->to_json(), text);
    EXPECT_EQ(back->expiry(), credentials.expiry());
    EXPECT_EQ(back->token(), credentials.token());
}

TEST(GoogleCredentials, WithoutExpiryWritesNullAndStillMakesCredentials) {
    const GoogleCredentials credentials(std::nullopt, std::nullopt, std::nullopt, client_config());
    EXPECT_FALSE(credentials.expiry().has_value());
    EXPECT_NE(credentials.to_json().find("\"expiry\": null"), std::string::npos);
    EXPECT_NE(credentials.get_credentials(), nullptr);
}

TEST(GoogleCredentials, RefusesAnExpiryThatIsNotIso8601) {
    EXPECT_THROW(GoogleCredentials("a", "r", std::string("yesterday"), client_config()), std::invalid_argument);
    EXPECT_THROW(GoogleCredentials("a", "r", std::string("2025-13-01T00:00:00"), client_config()), std::invalid_argument);
}

TEST(GoogleCredentials, FromJsonPicksTheClassByTypeAndNeedsTheUserMembers) {
    const auto config = client_config();
    struct Case {
        const char* text;
        bool service_account;
    };
    const Case cases[] = {
        {R"({"token": "t", "refresh_token": null, "expiry": null})", false},
        {R"({"type": "GoogleCredentials", "token": "t", "refresh_token": "r", "expiry": null})", false},
        {R"({"type": "servicEAccountGoogleCredentials", "token": null, "refresh_token": null, "expiry": null})", false},
        {R"({"type": "ServiceAccountGoogleCredentials", "scopes": ["s1"], "config_data": {"x": 1}})", true},
    };
    for (const auto& item : cases) {
        const auto credentials = GoogleCredentials::from_json(item.text, config);
        const auto* account = dynamic_cast<const ServiceAccountGoogleCredentials*>(credentials.get());
        EXPECT_EQ(account != nullptr, item.service_account) << item.text;
        if (account) {
            EXPECT_EQ(account->scopes(), std::vector<std::string>{"s1"});
            EXPECT_EQ(std::get<std::shared_ptr<const vesk_core::ConfigService>>(account->service_account_config()), config);
        }
    }
    const char* broken[] = {
        R"({"token": "t", "refresh_token": null})",
        R"({"token": "t", "expiry": null})",
        R"({"refresh_token": "t", "expiry": null})",
        R"({"type": "ServiceAccountGoogleCredentials"})",
        R"({"token": 5, "refresh_token": null, "expiry": null})",
        R"(["token"])",
        "not json",
    };
    for (const char* text : broken) EXPECT_THROW(GoogleCredentials::from_json(text, config), std::invalid_argument) << text;
}

TEST(GoogleCredentials, TheStoredTokenJsonNeedsItsThreeMembersAndNeverQuotesThem) {
    using vesk_server_plugins::google::credentials_from_token_json;
    const auto config = client_config();
    const auto nulls =
        credentials_from_token_json(R"({"access_token": "ya29.x", "refresh_token": null, "expiry": null, "extra": 1})", config);
    EXPECT_EQ(nulls->token(), "ya29.x");
    EXPECT_FALSE(nulls->refresh_token().has_value());
    EXPECT_FALSE(nulls->expiry().has_value());

    struct Case {
        const char* stored;
        const char* message;
    };
    const Case cases[] = {
        {R"({"access_token": "ya29.SECRET", "refresh_token": "1//SECRET"})",
         "The stored Google credential has no member 'expiry'"},
        {R"({"access_token": 7, "refresh_token": null, "expiry": null})",
         "The stored Google credential member 'access_token' is not text"},
        {R"("ya29.SECRET")", "The stored Google credential is not a JSON object"},
        {"ya29.SECRET", "The stored Google credential is not JSON"},
    };
    for (const auto& item : cases) {
        try {
            (void)credentials_from_token_json(item.stored, config);
            ADD_FAILURE() << item.stored;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), item.message);
        }
    }
    // An expiry that is not ISO 8601 is the credential's own refusal.
    EXPECT_THROW(credentials_from_token_json(R"({"access_token": "a", "refresh_token": null, "expiry": "soon"})", config),
                 std::invalid_argument);
}

TEST(GoogleCredentials, GetCredentialsReadsTheClientSettingsAtEachCall) {
    const auto config = client_config();
    const GoogleCredentials credentials("a", "r", std::nullopt, config);
    const auto first = std::dynamic_pointer_cast<oauth::UserCredentials>(credentials.get_credentials());
    config->set_override("GOOGLE_CLIENT_ID", "client-2");
    const auto second = std::dynamic_pointer_cast<oauth::UserCredentials>(credentials.get_credentials());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->fields().client_id, "client-1");
    EXPECT_EQ(second->fields().client_id, "client-2");
    EXPECT_EQ(second->fields().client_secret, "very-secret");
    EXPECT_EQ(second->fields().token_uri, "http://127.0.0.1:9/token");
    EXPECT_EQ(second->fields().token, "a");
    EXPECT_EQ(second->fields().refresh_token, "r");
    EXPECT_TRUE(second->can_refresh());
}

TEST(GoogleCredentials, AnUnsetTokenEndpointMeansGooglesOwn) {
    const GoogleCredentials credentials("a", "r", std::nullopt, config_with({{"GOOGLE_CLIENT_ID", "c"}}));
    const auto user = std::dynamic_pointer_cast<oauth::UserCredentials>(credentials.get_credentials());
    EXPECT_EQ(user->fields().token_uri, "https://oauth2.googleapis.com/token");
    EXPECT_NE(credentials.to_json().find("\"GOOGLE_TOKEN_URI\": null"), std::string::npos);
}

TEST(ServiceAccountGoogleCredentials, JsonFormNamesTheSubjectButNeverTheKey) {
    const auto config = config_with({{"GOOGLE_SERVICE_ACCOUNT_CREDENTIAL", R"({"private_key": "KEYDATA"})"},
                                     {"GOOGLE_SERVICE_ACCOUNT_SUBJECT", "  admin@example.com \n"}});
    const ServiceAccountGoogleCredentials credentials(config, {"scope-a", "scope-b"});
    EXPECT_EQ(credentials.to_json(),
              "{\"type\": \"ServiceAccountGoogleCredentials\", \"scopes\": [\"scope-a\", \"scope-b\"], "
              "\"config_data\": {\"GOOGLE_SERVICE_ACCOUNT_SUBJECT\": \"admin@example.com\"}}");

    const ServiceAccountGoogleCredentials unset(config_with({}), {"s"});
    EXPECT_EQ(unset.to_json(), "{\"type\": \"ServiceAccountGoogleCredentials\", \"scopes\": [\"s\"], "
                               "\"config_data\": {\"GOOGLE_SERVICE_ACCOUNT_SUBJECT\": \"\"}}");

    const Json mapping{{"GOOGLE_SERVICE_ACCOUNT_CREDENTIAL", {{"private_key", "KEYDATA"}}},
                       {"GOOGLE_SERVICE_ACCOUNT_SUBJECT", " spaced "},
                       {"OTHER", 1}};
    const ServiceAccountGoogleCredentials mapped(mapping, {"s"});
    const auto text = mapped.to_json();
    EXPECT_EQ(text, "{\"type\": \"ServiceAccountGoogleCredentials\", \"scopes\": [\"s\"], \"config_data\": "
                    "{\"GOOGLE_SERVICE_ACCOUNT_SUBJECT\": \" spaced \", \"OTHER\": 1}}");
    const auto back = ServiceAccountGoogleCredentials::from_json(text, mapping);
    EXPECT_EQ(back->to_json(), text);
}

TEST(ServiceAccountGoogleCredentials, AMissingOrBrokenKeyFailsOnlyWhenCredentialsAreMade) {
    struct Case {
        vesk_server_plugins::google::auth::ServiceAccountConfig config;
        const char* message_part;
    };
    const Case cases[] = {
        {config_with({}), "GOOGLE_SERVICE_ACCOUNT_CREDENTIAL is not configured."},
        {config_with({{"GOOGLE_SERVICE_ACCOUNT_CREDENTIAL", "   "}}), "is not configured"},
        {config_with({{"GOOGLE_SERVICE_ACCOUNT_CREDENTIAL", "{not json"}}), "does not hold the JSON key"},
        {config_with({{"GOOGLE_SERVICE_ACCOUNT_CREDENTIAL", R"({"private_key": "x"})"}}), "client_email, token_uri"},
        {Json::object(), "client_email, token_uri, private_key"},
        {Json{{"GOOGLE_SERVICE_ACCOUNT_CREDENTIAL",
               {{"client_email", "a@b"}, {"token_uri", "http://x/token"}, {"private_key", "SECRETPEM"}}}},
         "not a PEM RSA private key"},
    };
    for (const auto& item : cases) {
        const ServiceAccountGoogleCredentials credentials(item.config, {"s"});
        EXPECT_NO_THROW((void)credentials.to_json());
        try {
            (void)credentials.get_credentials();
            ADD_FAILURE() << item.message_part;
        } catch (const vesk_core::VeskException& error) {
            EXPECT_EQ(error.status_code(), 500);
            EXPECT_NE(error.message().find(item.message_part), std::string::npos) << error.message();
            EXPECT_EQ(error.message().find("SECRETPEM"), std::string::npos);
        }
    }
}

}  // namespace
