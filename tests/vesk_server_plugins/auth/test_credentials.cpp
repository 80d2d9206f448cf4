/*
 * Checks that a bearer credential survives being written as JSON and read back, and that bad input
 * is refused. Reading through the base class picks the concrete type from the "type" member, while
 * the bearer class's own reader needs only the token. The tests build their credentials locally
 * and share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/auth/scheme.hpp"

namespace {

using vesk_server_plugins::auth::AuthenticationScheme;
using vesk_server_plugins::auth::BearerTokenAuthentication;

TEST(BearerCredential, JsonRoundTripThroughTheBase) {
    struct Case {
        const char* token;
        const char* json;
        const char* header;
    };
    // The JSON is compared as exact text, so member order, spacing and escapes are all fixed. An
    // empty token is allowed and leaves the header as "Bearer " with its trailing space. Non-ASCII
    // is escaped in the JSON but stays UTF-8 in the header; U+1F511 lies beyond 16 bits and
    // becomes the pair d83d, dd11, while the slash is left as it is.
    const Case cases[] = {
        {"ghp_abc123", R"({"type": "BearerTokenAuthentication", "token": "ghp_abc123"})", "Bearer ghp_abc123"},
        {"", R"({"type": "BearerTokenAuthentication", "token": ""})", "Bearer "},
        {"t\u00f6k/\"en\U0001F511", R"({"type": "BearerTokenAuthentication", "token": "t\u00f6k/\"en\ud83d\udd11"})",
         "Bearer t\u00f6k/\"en\U0001F511"},
    };
    for (const auto& c : cases) {
        const BearerTokenAuthentication credential(c.token);
        EXPECT_EQ(credential.to_json(), c.json);
        EXPECT_EQ(credential.to_headers(), (vesk_server_plugins::auth::Headers{{"Authorization", c.header}}));

        const auto rebuilt = AuthenticationScheme::from_json(credential.to_json());
        // The cast shows that the base built the bearer type and not just some scheme; the
        // assertion after it stops the test before a null pointer is used.
        const auto* bearer = dynamic_cast<const BearerTokenAuthentication*>(rebuilt.get());
        ASSERT_NE(bearer, nullptr) << c.json;
        EXPECT_EQ(bearer->get_token(), c.token);
    }
}

TEST(BearerCredential, UnknownOrMissingTypeIsRefusedByTheBase) {
    struct Case {
        const char* json;
        const char* message;
    };
    // A missing type and a null one both read as "None". Matching is case-sensitive, and a type
    // that is no string is refused with its value in the message, as with 7.
    const Case cases[] = {
        {R"({"token": "x"})", "Unknown authentication scheme type: None"},
        {R"({"type": null, "token": "x"})", "Unknown authentication scheme type: None"},
        {R"({"type": "bearertokenauthentication", "token": "x"})",
         "Unknown authentication scheme type: bearertokenauthentication"},
        {R"({"type": 7, "token": "x"})", "Unknown authentication scheme type: 7"},
    };
    for (const auto& c : cases) {
        // Written out instead of EXPECT_THROW because the message is checked as well as the
        // exception type.
        try {
            AuthenticationScheme::from_json(c.json);
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const vesk_core::ValueError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(BearerCredential, ReadersRefuseWhatIsNoCredentialObject) {
    // The first two do not parse at all; the last two are valid JSON but no object. Both readers
    // must refuse them with the same exception type.
    for (const char* json : {"", "not json", "[1]", "\"text\""}) {
        EXPECT_THROW(AuthenticationScheme::from_json(json), std::invalid_argument) << json;
        EXPECT_THROW(BearerTokenAuthentication::from_json(json), std::invalid_argument) << json;
    }
    EXPECT_THROW(BearerTokenAuthentication::from_json(R"({"type": "BearerTokenAuthentication"})"), std::invalid_argument);
    // The bearer reader itself does not look at "type".
    EXPECT_EQ(BearerTokenAuthentication::from_json(R"({"type": "Other", "token": "k"})")->get_token(), "k");
}

}  // namespace
