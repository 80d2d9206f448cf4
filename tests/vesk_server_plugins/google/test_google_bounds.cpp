// The Google client against what it cannot trust: caller and answered values in outbound
// paths, and error texts of any length from the APIs and the token endpoint.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakes/google_server.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google/oauth/api_client.hpp"
#include "vesk_server_plugins/google/oauth/google_errors.hpp"
#include "vesk_server_plugins/google/oauth/path_ids.hpp"
#include "vesk_server_plugins/google/oauth/token_endpoint.hpp"

namespace google_bounds_test {

using vesk_core::Json;
using vesk_test::FakeGoogleServer;
namespace oauth = vesk_server_plugins::google::oauth;
namespace auth = vesk_server_plugins::google::auth;

const std::string kLong(10'000'000, 'x');
const std::string kCut = std::string(1000, 'x') + " [cut]";

// The loc of the one error a refusal carries.
Json refused_loc(const std::function<void()>& work) {
    try {
        work();
    } catch (const vesk_core::RequestValidationError& error) {
        EXPECT_EQ(error.errors().size(), 1u);
        return error.errors().at(0).at("loc");
    }
    ADD_FAILURE() << "not refused";
    return nullptr;
}

const std::vector<std::string> kNoSegments{"", ".", "..", "%2e", "%2E%2e", ".%2E"};

TEST(GooglePaths, EveryPathPieceIsOneSegmentNamedByItsParameter) {
    const auto config = std::make_shared<vesk_core::ConfigService>();
    const auth::GoogleCredentials credentials("t", std::nullopt, std::nullopt, config);
    const oauth::GoogleApiClient drive("drive", "v3", credentials.get_credentials());
    oauth::ApiCall call;
    call.path = "files/{fileId}/comments/{commentId}";
    call.params = Json{{"fileId", "a/b?c#d%2e"}, {"commentId", "c 1"}, {"fields", "*"}};
    const std::string url = drive.url_for(call);
    EXPECT_EQ(url.substr(url.find("/files/")), "/files/a%2Fb%3Fc%23d%252e/comments/c%201?fields=%2A");

    // A value no helper judged is refused by the client itself, under Google's name.
    for (const auto& value : kNoSegments) {
        call.params["commentId"] = value;
        EXPECT_EQ(refused_loc([&] { (void)drive.url_for(call); }), Json::array({"body", "commentId"})) << value;
    }
}

TEST(GooglePaths, CallerIdsNameTheirFieldAndAnsweredIdsBlameTheService) {
    for (const auto& value : kNoSegments) {
        EXPECT_EQ(refused_loc([&] { (void)oauth::caller_path_id("email_id", value); }),
                  Json::array({"body", "email_id"}))
            << value;
        try {
            (void)oauth::answered_path_id("Gmail", "id", value);
            ADD_FAILURE() << value;
        } catch (const vesk_core::OutsideAnswerError& error) {
            EXPECT_EQ(error.status_code(), 502);
            EXPECT_EQ(error.message(), "Gmail answered 'id' with a value that cannot name a resource.");
        }
    }
    const std::string plain = "18c0ffee/..x";  // one segment once encoded
    EXPECT_EQ(&oauth::caller_path_id("email_id", plain), &plain);
    EXPECT_EQ(oauth::answered_path_id("Gmail", "id", plain), plain);
}

TEST(GoogleErrorTexts, WhatGoogleSaysIsCutBeforeItIsRelayed) {
    struct Case {
        const char* name;
        int status;
        Json body;
        std::string message;
    };
    const std::vector<Case> cases{
        {"API error", 400, Json{{"error", {{"code", 400}, {"message", kLong}, {"status", "INVALID_ARGUMENT"}}}},
         "Google API error 400: " + kCut},
        {"OAuth-style error", 403, Json{{"error", "access_denied"}, {"error_description", kLong}},
         "Google API error 403: " + kCut},
        {"OAuth-style error without description", 500, Json{{"error", kLong}}, "Google API error 500: " + kCut},
    };
    for (const auto& c : cases) {
        vesk_core::http_client::HttpResponse response;
        response.status = c.status;
        response.body = c.body.dump();
        const auto error = oauth::GoogleApiError::from_response(response);
        EXPECT_EQ(error.message(), c.message) << c.name;
        EXPECT_EQ(error.google_message(), kCut) << c.name;
    }
}

TEST(GoogleErrorTexts, TheTokenEndpointsRefusalIsCutToo) {
    FakeGoogleServer google;
    const auto tokens = google.issue_tokens("ada@example.com");
    google.fail_next_token(400, Json{{"error", "invalid_grant"}, {"error_description", kLong}});
    const oauth::ClientSecrets client{FakeGoogleServer::kClientId, FakeGoogleServer::kClientSecret};
    try {
        (void)oauth::refresh_access_token(google.base_url() + "/token", client, tokens.refresh_token);
        FAIL() << "the refusal was not raised";
    } catch (const oauth::GoogleAuthError& error) {
        EXPECT_EQ(error.status_code(), 401);
        EXPECT_EQ(error.message(),
                  "The access token refresh failed at Google's token endpoint (invalid_grant: " + kCut + ").");
    }
    google.fail_next_token(400, Json{{"error", kLong}});
    try {
        (void)oauth::refresh_access_token(google.base_url() + "/token", client, tokens.refresh_token);
        FAIL() << "the refusal was not raised";
    } catch (const oauth::GoogleAuthError& error) {
        EXPECT_EQ(error.message(), "The access token refresh failed at Google's token endpoint (" + kCut + ").");
    }
}

}  // namespace google_bounds_test
