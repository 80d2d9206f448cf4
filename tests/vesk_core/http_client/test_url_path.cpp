// Caller values in outbound paths: encoded so they stay one segment, and refused where a
// server resolving dot segments would take them for another resource.
#include <gtest/gtest.h>

#include <string>

#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/url_path.hpp"

namespace url_path_test {

namespace hc = vesk_core::http_client;

TEST(UrlPath, SegmentsAreEncodedWhole) {
    EXPECT_EQ(hc::path_segment("owner", "octo-cat_1.x~"), "octo-cat_1.x~");
    EXPECT_EQ(hc::path_segment("repo", "a/b c"), "a%2Fb%20c");
    EXPECT_EQ(hc::path_segment("id", "..."), "...");
    EXPECT_EQ(hc::path_segment("id", ".a"), ".a");
    EXPECT_EQ(hc::path_segment("id", "%41"), "%2541") << "a percent sign is sent as itself";
}

TEST(UrlPath, PathsAreSplitAtSlashesAndEachPartEncoded) {
    EXPECT_EQ(hc::path_of_parts("path", "src/main file.cpp"), "src/main%20file.cpp");
    EXPECT_EQ(hc::path_of_parts("ref", "heads/feature/x"), "heads/feature/x");
    EXPECT_EQ(hc::path_of_parts("path", ""), "");
    EXPECT_EQ(hc::path_of_parts("path", "a?b#c"), "a%3Fb%23c");
}

TEST(UrlPath, DotAndEmptyPartsAreRefusedNamingTheField) {
    struct Case {
        bool whole_segment;
        const char* value;
    };
    for (const Case& c : {Case{true, "."}, Case{true, ".."}, Case{true, "%2e"}, Case{true, "%2E%2e"},
                          Case{true, ".%2E"}, Case{true, ""}, Case{false, ".."}, Case{false, "a/../b"},
                          Case{false, "a/%2e%2e"}, Case{false, "./a"}, Case{false, "/a"}, Case{false, "a/"},
                          Case{false, "a//b"}}) {
        try {
            if (c.whole_segment) {
                hc::path_segment("owner", c.value);
            } else {
                hc::path_of_parts("owner", c.value);
            }
            ADD_FAILURE() << c.value << " was accepted";
        } catch (const vesk_core::RequestValidationError& error) {
            ASSERT_EQ(error.errors().size(), 1u) << c.value;
            EXPECT_EQ(error.errors()[0]["loc"], (vesk_core::Json{"body", "owner"})) << c.value;
            EXPECT_EQ(error.errors()[0]["type"], "value_error") << c.value;
        }
    }
}

}  // namespace url_path_test
