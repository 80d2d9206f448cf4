#pragma once
// A fake of X on 127.0.0.1: its OAuth 2.0 endpoints (the OAuth2 fake with X's paths,
// PKCE S256, a confidential client authenticated by HTTP Basic only, rotating refresh
// tokens, the scopes X grants) and the X API v2 endpoints the plug-in calls, with X's
// answer shapes:
//   GET /2/users/me, /2/users/:id, /2/users/by/username/:username   {"data": user}
//   GET /2/users?ids=, /2/users/by?usernames=                       {"data": [users], "errors"?}
//   GET /2/tweets?ids=                                              {"data": [tweets], "errors"?}
//   GET /2/tweets/search/recent?query=                              {"data"?, "meta"}
// Field selection as X does it: a tweet is id, text and edit_history_tweet_ids, plus the
// "tweet.fields" asked for that it has; a user is id, name and username plus the
// "user.fields". Items that do not exist come back under "errors" (partial errors) with
// 200. Search understands from:, to:, conversation_id:, lang: and plain words, checks
// max_results (10 to 100) and refuses an empty query with 400. A missing or unknown
// bearer token is 401, and rate_limit_next() makes the next API answers 429, in X's
// problem form {"title", "detail", "type", "status"}. The /_fake/ routes (users, tweets,
// next-account, expire, token-delay, trim-token-answers, rate-limit, requests, clear)
// steer it from another process.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/hostile_json.hpp"
#include "fakes/oauth2_provider.hpp"
#include "fakes/recorded_request.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_test {

class FakeXServer {
public:
    static constexpr const char* kClientId = "x-fixture-client";
    static constexpr const char* kClientSecret = "x-fixture-secret";
    static constexpr const char* kScope = "tweet.read users.read offline.access";

    explicit FakeXServer(bool many_workers = false);

    std::string base_url() const { return provider.base_url(); }
    // TWITTER_AUTH_URL, TWITTER_TOKEN_URL, TWITTER_REVOKE_TOKEN_URL, TWITTER_API_URL,
    // TWITTER_CLIENT_ID, TWITTER_CLIENT_SECRET.
    std::map<std::string, std::string> settings() const;

    // Users: {"id", "name", "username", ...}; tweets: {"id", "text", "author_id",
    // "conversation_id", "created_at", "referenced_tweets"?, "lang"?, ...}.
    void add_user(const vesk_core::Json& user);
    void add_tweet(const vesk_core::Json& tweet);
    // The next `times` API answers are 429.
    void rate_limit_next(int times = 1);
    // The next `times` answers to `path` (the API's or the token endpoint's) are the
    // fake's own with the member at the JSON pointer `member` made hostile
    // (hostile_json.hpp: 100,000 levels, 1e400, beyond 64 bits, invalid UTF-8).
    void answer_hostile_json(const std::string& path, const std::string& member, HostileJson kind, int times = 1) {
        hostile_json_.arm(path, member, kind, times);
    }

    // API requests seen (OAuth requests left out).
    std::vector<RecordedRequest> api_requests() const;
    void clear_api_requests();

private:
    void install(httplib::Server& server);
    // /_fake/ routes steering the fake over HTTP, for the program (x_server_main.cpp).
    void install_control_routes(httplib::Server& server);
    std::optional<std::string> caller(const httplib::Request& request, httplib::Response& response);
    vesk_core::Json user_view(const vesk_core::Json& user, const httplib::Request& request) const;
    vesk_core::Json tweet_view(const vesk_core::Json& tweet, const httplib::Request& request) const;

    mutable std::mutex mutex_;
    std::vector<vesk_core::Json> users_;
    std::vector<vesk_core::Json> tweets_;
    int rate_limited_ = 0;
    std::vector<RecordedRequest> seen_;
    HostileJsonAnswers hostile_json_;

public:
    // Declared last: up after the data it serves, down before it.
    FakeOAuth2Provider provider;
};

}  // namespace vesk_test
