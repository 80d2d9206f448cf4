#pragma once
// The bound on a listing that an outside service pages: every loop that follows a cursor,
// a page token or a `next` URL takes one PageWalk, so a service that keeps answering
// "there is more" (a fault or a hostile peer) cannot keep a handler calling it forever or
// fill memory with its pages. The walk stops, with OutsideAnswerError (502) naming the
// service, on a cursor it has already followed, past its page cap, or once what the walk
// keeps passes the call's byte budget (threading/call_budget.hpp).
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vesk_core::http_client {

// A page cap far above any real account: 10,000 pages of 100 items are a million.
inline constexpr std::size_t kDefaultMaxPages = 10'000;

class PageWalk {
public:
    explicit PageWalk(std::string service, std::size_t max_pages = kDefaultMaxPages);

    // Called before fetching each page after the first, with what leads to it.
    void advance(std::string_view next);
    // Called with the bytes of what the walk keeps from a page (its records, texts, the
    // page itself when it is kept whole; helpers::json_tree_bytes for a tree): charged to
    // the call's budget, which stops the walk past VESK_MAX_WALK_BYTES. Outside any call
    // the walk holds kDefaultMaxWalkBytes at most.
    void keep(std::size_t bytes);
    std::size_t kept_bytes() const noexcept { return kept_; }
    // Pages fetched or about to be, the first included.
    std::size_t pages() const noexcept { return pages_; }

private:
    std::string service_;
    std::size_t max_pages_;
    std::size_t pages_ = 1;
    std::size_t kept_ = 0;
    // Digests of what was followed, not the texts: a hostile service's cursors may be long,
    // and the cap times their length would otherwise be held. Two cursors sharing a 64-bit
    // digest among at most the cap's 10,000 is a chance of about 1 in 10^11.
    std::unordered_set<std::size_t> seen_;
};

}  // namespace vesk_core::http_client
