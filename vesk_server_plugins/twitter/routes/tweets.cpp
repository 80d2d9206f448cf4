#include "vesk_server_plugins/twitter/routes/tweets.hpp"

#include "vesk_server_plugins/twitter/helpers/connect.hpp"
#include "vesk_server_plugins/twitter/helpers/tweets.hpp"
#include "vesk_server_plugins/twitter/requests/tweets.hpp"
#include "vesk_server_plugins/twitter/routes/client_handler.hpp"

namespace vesk_server_plugins::twitter::routes {
namespace {

constexpr const char* kSearchDoc =
    "Search for recent tweets.\n"
    "\n"
    "        Args:\n"
    "            request (TweetsRequest): The request object containing search parameters.\n"
    "            http_headers (ExposedDefaultHeaders): The HTTP headers.\n"
    "\n"
    "        Returns:\n"
    "            dict: The response from the Twitter API containing the search results.\n"
    "        ";

constexpr const char* kGetTweetsDoc =
    "Retrieve multiple tweets by their IDs.\n"
    "\n"
    "        Args:\n"
    "            request (GetTweetsRequest): The request object containing a list of tweet IDs and optional fields.\n"
    "            http_headers (ExposedDefaultHeaders): The HTTP headers.\n"
    "\n"
    "        Returns:\n"
    "            dict: The response from the Twitter API containing the requested tweets.\n"
    "        ";

constexpr const char* kGetThreadDoc =
    "Retrieve a thread of tweets based on the provided tweet ID.\n"
    "\n"
    "        Args:\n"
    "            request (GetThreadRequest): The request object containing the tweet ID for the thread.\n"
    "            http_headers (ExposedDefaultHeaders): The HTTP headers.\n"
    "\n"
    "        Returns:\n"
    "            dict: The response from the Twitter API containing the tweets in the thread.\n"
    "        ";

}  // namespace

TweetRoutes::TweetRoutes(handler::Router& router, GetAuthScheme get_auth_scheme) {
    post_with_client(router, "/tweet_search", "search", kSearchDoc, get_auth_scheme, helpers::search_recent_tweets);
    post_with_client(router, "/get_tweets", "get_tweets", kGetTweetsDoc, get_auth_scheme, helpers::get_multiple_tweet);
    post_with_client(router, "/get_thread", "get_thread", kGetThreadDoc, get_auth_scheme, helpers::build_tweet_thread);
}

}  // namespace vesk_server_plugins::twitter::routes
