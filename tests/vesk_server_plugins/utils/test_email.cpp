#include <gtest/gtest.h>

#include "vesk_server_plugins/utils/email.hpp"

namespace {

using namespace vesk_server_plugins::utils;

TEST(EmailFormat, MatchesTheWholeAddress) {
    struct Case {
        const char* address;
        bool valid;
    };
    const Case cases[] = {
        {"ann@example.com", true},
        {"Ann.Lee+tag@Mail.Example.ORG", true},
        {"a..b@example.com", true},          // two points pass in the local part
        {"under_score@example.com", true},
        {"x@-edge-.example.io", true},       // a label may begin and end with "-"
        {"ann@example.com\n", false},        // no trailing line feed
        {"ann @example.com", false},
        {"j\u00f6rg@example.com", false},
        {"\"quoted\"@example.com", false},
        {"@example.com", false},
        {"ann@localhost", false},            // a bare host name
        {"ann@example.c", false},            // last label of one letter
        {"ann@example.c0m", false},          // digit in the last label
        {"ann@example..com", false},
        {"ann@exa_mple.com", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_email_format(c.address), c.valid) << c.address;
}

TEST(EmailFormat, LongInputIsJudgedWithoutCrashing) {
    EXPECT_TRUE(is_valid_email_format(std::string(200000, 'a') + "@example.com"));
    EXPECT_FALSE(is_valid_email_format(std::string(200000, 'a') + "@example"));
}

TEST(EmailList, EveryAddressMustPassAndEmptyIsFalse) {
    EXPECT_FALSE(is_valid_emails({}));
    EXPECT_TRUE(is_valid_emails({"a@b.co", "c@d.org"}));
    EXPECT_FALSE(is_valid_emails({"a@b.co", "not an address"}));
}

TEST(HtmlTemplate, FramesTheBodyWithLineFeeds) {
    EXPECT_EQ(HTML_TEMPLATE, "\n{content}\n");
    EXPECT_EQ(fill_html_template("<p>Hi</p>"), "\n<p>Hi</p>\n");
    EXPECT_EQ(fill_html_template("a {content} {x}"), "\na {content} {x}\n");
}

}  // namespace
