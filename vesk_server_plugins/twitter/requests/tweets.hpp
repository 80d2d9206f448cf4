#pragma once
// The bodies of POST /tweet_search, /get_tweets and /get_thread. Field names are X's
// query parameter names with "_" for the dot of the field lists; values pass to X as
// given (X judges times, orders, codes and field names).
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::twitter::requests {

using TextList = std::optional<std::vector<std::string>>;

struct TweetsRequest : handler::BaseRequestModel {
    std::string query;
    std::optional<std::string> end_time;
    std::optional<std::string> start_time;
    std::optional<std::string> sort_order;
    std::optional<std::string> lang;
    std::optional<int> max_results;
    TextList tweet_fields;
    TextList expansions;
    TextList media_fields;
    std::optional<std::string> since_id;
    std::optional<std::string> until_id;
    std::optional<std::string> next_token;
    TextList place_fields;
    TextList poll_fields;
    TextList user_fields;

    static constexpr const char* model_name = "TweetsRequest";
    static constexpr const char* model_description = "Request model for searching.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&TweetsRequest::query, "query").max_length(512).description("Search query string."),
        handler::model::field(&TweetsRequest::end_time, "end_time").description("End time in ISO 8601 format."),
        handler::model::field(&TweetsRequest::start_time, "start_time").description("Start time in ISO 8601 format."),
        handler::model::field(&TweetsRequest::sort_order, "sort_order").description("Sort order for the results."),
        handler::model::field(&TweetsRequest::lang, "lang").description("Language code for the results."),
        handler::model::field(&TweetsRequest::max_results, "max_results")
            .default_value(10)
            .ge(10)
            .le(100)
            .description("Number of results to return (10-100)."),
        handler::model::field(&TweetsRequest::tweet_fields, "tweet_fields").description("List of tweet fields."),
        handler::model::field(&TweetsRequest::expansions, "expansions").description("List of expansions."),
        handler::model::field(&TweetsRequest::media_fields, "media_fields").description("List of media fields."),
        handler::model::field(&TweetsRequest::since_id, "since_id")
            .description("Get results with a Tweet ID greater than the specified ID."),
        handler::model::field(&TweetsRequest::until_id, "until_id")
            .description("Get results with a Tweet ID less than the specified ID."),
        handler::model::field(&TweetsRequest::next_token, "next_token")
            .description("Used to get the next page of results from the API."),
        handler::model::field(&TweetsRequest::place_fields, "place_fields")
            .description("Select specific place fields to include in the returned Tweet."),
        handler::model::field(&TweetsRequest::poll_fields, "poll_fields")
            .description("Select specific poll fields to include in the returned Tweet."),
        handler::model::field(&TweetsRequest::user_fields, "user_fields")
            .description("Select specific user fields to include in the returned Space or Tweet."));

    // Convert the request attributes to a dictionary for searching recent tweets.
    // Every field but response_fields and lang, in order, absent ones as null.
    vesk_core::Json to_search_recent_params() const;
};

struct GetTweetsRequest : handler::BaseRequestModel {
    std::vector<std::string> ids;
    TextList expansions;
    TextList media_fields;
    TextList place_fields;
    TextList poll_fields;
    TextList tweet_fields;
    TextList user_fields;

    static constexpr const char* model_name = "GetTweetsRequest";
    static constexpr const char* model_description = "Request model for retrieving multiple tweets by their IDs.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&GetTweetsRequest::ids, "ids").max_length(100).description("A list of tweet IDs to retrieve."),
        handler::model::field(&GetTweetsRequest::expansions, "expansions")
            .description("Optional list of expansions to include in the response."),
        handler::model::field(&GetTweetsRequest::media_fields, "media_fields")
            .description("Optional list of media fields to return."),
        handler::model::field(&GetTweetsRequest::place_fields, "place_fields")
            .description("Optional list of place fields to return."),
        handler::model::field(&GetTweetsRequest::poll_fields, "poll_fields")
            .description("Optional list of poll fields to return."),
        handler::model::field(&GetTweetsRequest::tweet_fields, "tweet_fields")
            .description("Optional list of tweet fields to return."),
        handler::model::field(&GetTweetsRequest::user_fields, "user_fields")
            .description("Optional list of user fields to return."));

    // Convert the request attributes to a dictionary for lookup tweets.
    // Every field but response_fields, in order, absent ones as null.
    vesk_core::Json to_lookup_tweets_params() const;
};

struct GetThreadRequest : handler::BaseRequestModel {
    std::string id;

    static constexpr const char* model_name = "GetThreadRequest";
    static constexpr const char* model_description =
        "Request model for retrieving the thread that the author of a conversation wrote, from the ID of one of "
        "its tweets.";
    static constexpr auto fields = handler::model::fields<handler::BaseRequestModel>(
        handler::model::field(&GetThreadRequest::id, "id").description("The ID of the tweet conversation."));
};

}  // namespace vesk_server_plugins::twitter::requests
