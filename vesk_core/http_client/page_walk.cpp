#include "vesk_core/http_client/page_walk.hpp"

#include <functional>
#include <utility>

#include "vesk_core/exception.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace vesk_core::http_client {

PageWalk::PageWalk(std::string service, std::size_t max_pages)
    : service_(std::move(service)), max_pages_(max_pages) {}

void PageWalk::advance(std::string_view next) {
    if (!seen_.insert(std::hash<std::string_view>{}(next)).second) {
        throw OutsideAnswerError(service_ + " named a page it had already given; the listing was stopped.");
    }
    if (++pages_ > max_pages_) {
        throw LimitReached(service_ + " kept answering with more pages; the listing was stopped at " +
                                 std::to_string(max_pages_) + " pages.");
    }
}

void PageWalk::keep(std::size_t bytes) {
    kept_ += bytes;
    if (threading::current_call_budget() != nullptr) {
        threading::keep_call_bytes(bytes, service_);
    } else if (kept_ > threading::kDefaultMaxWalkBytes) {
        threading::CallBudget alone;
        alone.keep(kept_, service_);
    }
}

}  // namespace vesk_core::http_client
