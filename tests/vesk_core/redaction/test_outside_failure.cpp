#include "vesk_core/redaction/outside_failure.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/whole_log.hpp"
#include "vesk_core/helpers/text.hpp"
#include "vesk_core/redaction/known_secrets.hpp"

namespace {

using vesk_core::redaction::KnownSecrets;
using vesk_core::redaction::OAuthEndpoint;
using vesk_core::redaction::OutsideFailure;

// A Google-like code (a "/" in it), a secret with blanks and marks, a PKCE verifier.
const std::string kCode = "4/0AfJohXn-code+value~end";
const std::string kSecret = "GOCSPX s3cr\"et/with:marks&more";
const std::string kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";

KnownSecrets known() {
    KnownSecrets secrets;
    secrets.add(kCode).add(kVerifier).add_basic_credentials("client-id", kSecret);
    return secrets;
}

// Every form a provider may quote a secret in is hidden, wherever it stands in the text.
TEST(KnownSecrets, HidesEverySecretInEveryFormItMayBeQuotedIn) {
    const KnownSecrets secrets = known();
    std::vector<std::pair<std::string, std::string>> planted{
        {"code", kCode}, {"secret", kSecret}, {"verifier", kVerifier}};
    for (const auto& [name, value] : planted) {
        for (const auto& form : vesk_test::quoted_forms(value)) {
            const std::string text = "before " + form + " after";
            const std::string hidden = secrets.hidden_in(text);
            EXPECT_EQ(hidden, "before [hidden] after") << name << " as " << form;
        }
    }
    const std::string basic = "Basic Y2xpZW50LWlkOkdPQ1NQWCBzM2NyImV0L3dpdGg6bWFya3MmbW9yZQ==";
    EXPECT_EQ(secrets.hidden_in("sent " + basic), "sent Basic [hidden]");
    // The Basic header of a client that form-encodes both parts first (RFC 6749 2.3.1).
    EXPECT_EQ(secrets.hidden_in("Y2xpZW50LWlkOkdPQ1NQWCtzM2NyJTIyZXQlMkZ3aXRoJTNBbWFya3MlMjZtb3Jl"), "[hidden]");
}

// What is no secret stays as it was: ordinary words, a value too short to hide, a text
// that shares fewer than a dozen characters with a secret.
TEST(KnownSecrets, LeavesEverythingElseAsItWas) {
    KnownSecrets secrets = known();
    secrets.add("abc");
    const std::vector<std::string> kept{"", "The code was refused.", "abc is short",
                                        "4/0AfJohXn is another code",  // 10 characters of kCode
                                        "dBjftJeZ4CV and so on"};      // 11 of kVerifier
    for (const auto& text : kept) EXPECT_EQ(secrets.hidden_in(text), text);
    EXPECT_TRUE(KnownSecrets().empty());
    EXPECT_EQ(KnownSecrets().hidden_in("anything"), "anything");
}

// A quotation cut short after its first dozen characters, or running on, is hidden
// whole; two secrets side by side are both hidden.
TEST(KnownSecrets, HidesCutAndAdjacentQuotations) {
    const KnownSecrets secrets = known();
    EXPECT_EQ(secrets.hidden_in("verifier " + kVerifier.substr(0, 12) + "..."), "verifier [hidden]...");
    EXPECT_EQ(secrets.hidden_in("verifier " + kVerifier.substr(0, 20)), "verifier [hidden]");
    EXPECT_EQ(secrets.hidden_in(kCode + kVerifier), "[hidden][hidden]");
}

TEST(OutsideFailure, NamesOnlyRegisteredOAuthCodes) {
    struct Case {
        const char* code;
        OAuthEndpoint endpoint;
        bool registered;
    };
    const Case cases[] = {
        {"invalid_grant", OAuthEndpoint::kToken, true},
        {"invalid_client", OAuthEndpoint::kToken, true},
        {"unsupported_grant_type", OAuthEndpoint::kToken, true},
        {"access_denied", OAuthEndpoint::kToken, false},
        {"access_denied", OAuthEndpoint::kAuthorization, true},
        {"temporarily_unavailable", OAuthEndpoint::kAuthorization, true},
        {"invalid_client", OAuthEndpoint::kAuthorization, false},
        {"bad_verification_code", OAuthEndpoint::kToken, false},
        {"Invalid_Grant", OAuthEndpoint::kToken, false},
        {"invalid_grant ", OAuthEndpoint::kToken, false},
        {"", OAuthEndpoint::kToken, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vesk_core::redaction::is_registered_oauth_error(c.code, c.endpoint), c.registered) << c.code;
        EXPECT_EQ(vesk_core::redaction::oauth_error_text(c.code, c.endpoint),
                  c.registered ? std::string("error=") + c.code
                               : std::string("an error code that is not one of OAuth's registered codes"))
            << c.code;
    }
}

TEST(OutsideFailure, TellsTheRoadTheStatusTheCodeAndTheDescriptionWithoutSecrets) {
    struct Case {
        const char* name;
        OutsideFailure failure;
        std::string text;
    };
    const std::string quoting = "code " + kCode + " was issued to another client (" + kSecret + ")";
    const std::string broken = "a\r\nforged " + kVerifier + "\tline";
    const Case cases[] = {
        {"status alone",
         {"X's token endpoint", 503, std::nullopt, "", OAuthEndpoint::kToken},
         "X's token endpoint answered 503"},
        {"registered code",
         {"Google's token endpoint", 400, "invalid_grant", "Bad Request", OAuthEndpoint::kToken},
         "Google's token endpoint answered 400 with error=invalid_grant: Bad Request"},
        // The code itself as the `error`: never named, and not bent into a shape either.
        {"code as the error",
         {"Google's token endpoint", 400, kCode, quoting, OAuthEndpoint::kToken},
         "Google's token endpoint answered 400 with an error code that is not one of OAuth's registered codes: "
         "code [hidden] was issued to another client ([hidden])"},
        // Hidden first, then made one line: the line break cannot split a secret apart.
        {"control characters",
         {"road", 401, "invalid_client", broken, OAuthEndpoint::kToken},
         "road answered 401 with error=invalid_client: a  forged [hidden] line"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vesk_core::redaction::outside_failure_text(c.failure, known()), c.text) << c.name;
    }
}

// A description longer than a log may relay is cut after its secrets are hidden, so a
// secret across the cut leaves nothing of itself behind.
TEST(OutsideFailure, HidesBeforeItCuts) {
    const std::string lead(vesk_core::helpers::kRelayedTextChars - 10, 'x');
    const std::string description = lead + kVerifier + " and more";
    OutsideFailure failure{"road", 400, "invalid_request", description, OAuthEndpoint::kToken};
    const std::string text = vesk_core::redaction::outside_failure_text(failure, known());
    EXPECT_EQ(text.find(kVerifier.substr(0, 5)), std::string::npos) << text;
    EXPECT_NE(text.find(lead + "[hidden]"), std::string::npos);
}

}  // namespace
