// A listing paged by an outside service ends: on a cursor seen before and at the cap.
#include <gtest/gtest.h>

#include <string>

#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/page_walk.hpp"

namespace page_walk_test {

namespace hc = vesk_core::http_client;

TEST(PageWalk, ARepeatedCursorStopsTheWalkWith502) {
    hc::PageWalk walk("GitHub");
    walk.advance("a");
    walk.advance("b");
    try {
        walk.advance("a");
        FAIL() << "a repeated cursor was followed";
    } catch (const vesk_core::OutsideAnswerError& error) {
        EXPECT_EQ(error.status_code(), 502);
        EXPECT_EQ(error.message(), "GitHub named a page it had already given; the listing was stopped.");
    }
}

TEST(PageWalk, TheCapCountsTheFirstPage) {
    hc::PageWalk walk("Google Drive", 3);
    walk.advance("2");
    walk.advance("3");
    EXPECT_EQ(walk.pages(), 3u);
    try {
        walk.advance("4");
        FAIL() << "the walk went past its cap";
    } catch (const vesk_core::OutsideAnswerError& error) {
        EXPECT_EQ(error.message(), "Google Drive kept answering with more pages; the listing was stopped at 3 pages.");
    }
}

}  // namespace page_walk_test
