#include "vesk_server_plugins/twitter/helpers/tweets.hpp"

#include <algorithm>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/answer_members.hpp"
#include "vesk_server_plugins/twitter/auth/auth.hpp"
#include "vesk_server_plugins/twitter/helpers/connect.hpp"
#include "vesk_server_plugins/twitter/requests/tweets.hpp"
#include "vesk_server_plugins/twitter/requests/users.hpp"

namespace vesk_server_plugins::twitter::helpers {
namespace {

using vesk_core::Json;

const Json kThreadTweetFields = Json::array({"conversation_id", "created_at", "text", "author_id", "referenced_tweets"});

constexpr const char* kX = "X";

// The answer's data list when it holds at least one item.
const Json* data_items(const Json& answer) {
    const auto found = answer.is_object() ? answer.find("data") : answer.end();
    if (!answer.is_object() || found == answer.end() || !found->is_array() || found->empty()) return nullptr;
    return &*found;
}

bool is_text(const Json& object, const char* name) {
    return object.is_object() && object.contains(name) && object[name].is_string();
}

// What the thread cannot do without: missing or of another type is X's fault (502).
const std::string& required_text(const Json& object, const char* name, const char* record) {
    return vesk_core::helpers::answered_text(object, name, kX, record);
}

std::string non_empty_text(const Json& object, const char* name) {
    return is_text(object, name) ? object[name].get<std::string>() : std::string();
}

Json lookup(const auth::TwitterClient& client, const std::string& id) {
    const auto request = handler::model::parse<requests::GetTweetsRequest>(
        Json{{"ids", Json::array({id})}, {"tweet_fields", kThreadTweetFields}});
    return get_multiple_tweet(client, request);
}

// The reference by which `tweet` replies to `parent`, if it does.
bool replies_to(const Json& tweet, const std::string& parent) {
    const auto refs = tweet.find("referenced_tweets");
    if (refs == tweet.end() || !refs->is_array()) return false;
    for (const auto& ref : *refs) {
        if (!ref.is_object() || ref.value("type", Json()) != "replied_to") continue;
        if (required_text(ref, "id", "a replied_to reference") == parent) return true;
    }
    return false;
}

}  // namespace

Json build_tweet_thread(const auth::TwitterClient& twitter_client, const requests::GetThreadRequest& request) {
    Json first_answer = lookup(twitter_client, request.id);
    const Json* first_items = data_items(first_answer);
    if (first_items == nullptr) return first_answer;
    const Json& given = (*first_items)[0];
    const std::string conversation_id = non_empty_text(given, "conversation_id");
    if (conversation_id.empty()) return first_answer;

    Json root;
    if (non_empty_text(given, "id") == conversation_id) {
        root = given;
    } else {
        Json root_answer = lookup(twitter_client, conversation_id);
        const Json* root_items = data_items(root_answer);
        if (root_items == nullptr) return root_answer;
        root = (*root_items)[0];
    }

    const std::string& author_id = required_text(root, "author_id", "the root tweet");
    const auto users_request = handler::model::parse<requests::GetUsersRequest>(Json{{"ids", Json::array({author_id})}});
    const Json users = get_users(twitter_client, users_request);
    const Json& user_items = vesk_core::helpers::answered_list(users, "data", kX, "the author lookup");
    if (user_items.empty()) throw vesk_core::OutsideAnswerError("X answered the author lookup without a user in 'data'.");
    const std::string username = required_text(user_items[0], "username", "the author");

    const auto search_request = handler::model::parse<requests::TweetsRequest>(
        Json{{"query", "from:" + username + " to:" + username + " conversation_id:" + conversation_id},
             {"tweet_fields", kThreadTweetFields},
             {"max_results", 100}});
    Json search = search_recent_tweets(twitter_client, search_request);
    const Json* found = data_items(search);
    if (found == nullptr) return search;

    // The sort keys are read before sorting, so a tweet without them fails here whole.
    std::vector<std::pair<std::pair<std::string, std::string>, const Json*>> sorted;
    sorted.reserve(found->size());
    for (const auto& tweet : *found) {
        sorted.push_back({{required_text(tweet, "created_at", "a searched tweet"),
                           required_text(tweet, "id", "a searched tweet")},
                          &tweet});
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });

    Json thread = Json::array({root});
    std::string replying_to = conversation_id;
    for (const auto& [key, tweet] : sorted) {
        if (!replies_to(*tweet, replying_to)) continue;
        replying_to = key.second;
        thread.push_back(*tweet);
    }
    return Json{{"data", std::move(thread)}};
}

}  // namespace vesk_server_plugins::twitter::helpers
