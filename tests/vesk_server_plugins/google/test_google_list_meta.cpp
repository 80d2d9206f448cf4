#include <gtest/gtest.h>

#include "vesk_server_plugins/google/response/pagination.hpp"

namespace {

using vesk_core::Json;
using vesk_server_plugins::google::response::google_list_meta;

// The next page is known by the token's presence, not by its text: an empty token still
// means another page, and a null one means none.
TEST(GoogleListMeta, FollowsThePresenceOfTheNextPageToken) {
    struct Case {
        Json answer;
        Json meta;
    };
    const Case cases[] = {
        {Json::object(), Json{{"has_next", false}, {"forwards_cursor", nullptr}}},
        {Json{{"groups", Json::array()}, {"nextPageToken", nullptr}}, Json{{"has_next", false}, {"forwards_cursor", nullptr}}},
        {Json{{"nextPageToken", "page-200"}}, Json{{"has_next", true}, {"forwards_cursor", "page-200"}}},
        {Json{{"nextPageToken", ""}}, Json{{"has_next", true}, {"forwards_cursor", ""}}},
    };
    for (const auto& item : cases) {
        const Json meta = google_list_meta(item.answer);
        EXPECT_EQ(meta.dump(), item.meta.dump()) << item.answer.dump();  // members in this order
    }
}

}  // namespace
