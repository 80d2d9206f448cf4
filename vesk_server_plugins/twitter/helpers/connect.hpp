#pragma once
// The three calls of the X plug-in to the X API v2, one request each, answering X's
// decoded object unchanged: a delivered answer is never an error, also when it reports
// per-item problems in "errors". A failure the client reports (XApiError) becomes
// TwitterException (400) with the call's prefix and the client's text.
#include <string>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::twitter {
namespace auth {
class TwitterClient;
}
namespace requests {
struct TweetsRequest;
struct GetTweetsRequest;
struct GetUsersRequest;
}  // namespace requests
}  // namespace vesk_server_plugins::twitter

namespace vesk_server_plugins::twitter::helpers {

inline constexpr const char* kSearchPrefix = "Twitter API error for search recent tweets: ";
inline constexpr const char* kLookupPrefix = "Twitter API error for get multiple tweets: ";
inline constexpr const char* kUsersPrefix = "Twitter API error for get users: ";

// The query trimmed of white space at both ends, then " lang:<lang>" when lang is set
// and not empty.
std::string build_complete_query(const requests::TweetsRequest& request);

// GET /2/tweets/search/recent.
vesk_core::Json search_recent_tweets(const auth::TwitterClient& twitter_client,
                                     const requests::TweetsRequest& tweets_request);
// GET /2/tweets.
vesk_core::Json get_multiple_tweet(const auth::TwitterClient& twitter_client,
                                   const requests::GetTweetsRequest& get_tweets_request);
// GET /2/users/:id or /2/users/by/username/:username when id or username is a
// non-empty text (one percent-encoded path segment); else GET /2/users with ids or
// GET /2/users/by with usernames.
vesk_core::Json get_users(const auth::TwitterClient& twitter_client, const requests::GetUsersRequest& request);

}  // namespace vesk_server_plugins::twitter::helpers
