#pragma once
// The thread a conversation's author wrote as replies to their own tweets, from any
// tweet of the conversation: the root, the author's reply to it, the author's reply to
// that, and so on, in at most four requests (the tweet, the root when the tweet is not
// it, the author, one page of 100 of the author's tweets to the author in the
// conversation). The chain is found in one pass over that page sorted by the texts
// (created_at, id); where the author replied twice to one member, the first reply
// continues the chain.
//
// Answer: {"data": [root, members...]}, each tweet as X sent it. A lookup or search
// without data, or a tweet without conversation id, answers that call's object as it
// came. A member the walk needs that X left out (the root's author_id, the author's
// username, a searched tweet's id or created_at) is VeskException 500 naming it: never
// a partial thread.
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::twitter {
namespace auth {
class TwitterClient;
}
namespace requests {
struct GetThreadRequest;
}
}  // namespace vesk_server_plugins::twitter

namespace vesk_server_plugins::twitter::helpers {

vesk_core::Json build_tweet_thread(const auth::TwitterClient& twitter_client, const requests::GetThreadRequest& request);

}  // namespace vesk_server_plugins::twitter::helpers
