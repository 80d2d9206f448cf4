#include "vesk_server_plugins/twitter/helpers/connect.hpp"

#include <exception>

#include "vesk_core/http_client/url_path.hpp"
#include "vesk_server_plugins/twitter/auth/auth.hpp"
#include "vesk_server_plugins/twitter/exception/exception.hpp"
#include "vesk_server_plugins/twitter/requests/tweets.hpp"
#include "vesk_server_plugins/twitter/requests/users.hpp"

namespace vesk_server_plugins::twitter::helpers {
namespace {

using vesk_core::Json;

// Runs one call; the client's failure becomes TwitterException, its cause nested.
template <class Call>
Json reported_as(const char* prefix, Call&& call) {
    try {
        return call();
    } catch (const auth::XApiError& error) {
        std::throw_with_nested(exception::TwitterException(prefix + std::string(error.what())));
    }
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string build_complete_query(const requests::TweetsRequest& request) {
    const std::string& query = request.query;
    std::size_t first = 0;
    std::size_t last = query.size();
    while (first < last && is_blank(query[first])) ++first;
    while (last > first && is_blank(query[last - 1])) --last;
    std::string complete = query.substr(first, last - first);
    if (request.lang && !request.lang->empty()) complete += " lang:" + *request.lang;
    return complete;
}

Json search_recent_tweets(const auth::TwitterClient& twitter_client, const requests::TweetsRequest& tweets_request) {
    return reported_as(kSearchPrefix, [&] {
        Json params = tweets_request.to_search_recent_params();
        params["query"] = build_complete_query(tweets_request);
        return twitter_client.get_client().get("tweets/search/recent", params);
    });
}

Json get_multiple_tweet(const auth::TwitterClient& twitter_client, const requests::GetTweetsRequest& get_tweets_request) {
    return reported_as(kLookupPrefix, [&] {
        return twitter_client.get_client().get("tweets", get_tweets_request.to_lookup_tweets_params());
    });
}

Json get_users(const auth::TwitterClient& twitter_client, const requests::GetUsersRequest& request) {
    return reported_as(kUsersPrefix, [&] {
        Json params = Json::object();
        if (request.user_fields) params["user_fields"] = *request.user_fields;
        if (request.expansions) params["expansions"] = *request.expansions;
        if (request.tweet_fields) params["tweet_fields"] = *request.tweet_fields;
        const auto& client = twitter_client.get_client();
        if (request.id && !request.id->empty()) {
            return client.get("users/" + vesk_core::http_client::path_segment("id", *request.id), params);
        }
        if (request.username && !request.username->empty()) {
            const std::string username = vesk_core::http_client::path_segment("username", *request.username);
            return client.get("users/by/username/" + username, params);
        }
        if (request.usernames) {
            Json query{{"usernames", *request.usernames}};
            query.update(params);
            return client.get("users/by", query);
        }
        Json query = Json::object();
        if (request.ids) query["ids"] = *request.ids;
        query.update(params);
        return client.get("users", query);
    });
}

}  // namespace vesk_server_plugins::twitter::helpers
