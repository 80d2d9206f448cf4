#include "vesk_server_plugins/twitter/requests/tweets.hpp"

namespace vesk_server_plugins::twitter::requests {

vesk_core::Json TweetsRequest::to_search_recent_params() const {
    vesk_core::Json params = handler::model::model_to_json(*this);
    params.erase("response_fields");
    params.erase("lang");
    return params;
}

vesk_core::Json GetTweetsRequest::to_lookup_tweets_params() const {
    vesk_core::Json params = handler::model::model_to_json(*this);
    params.erase("response_fields");
    return params;
}

}  // namespace vesk_server_plugins::twitter::requests
