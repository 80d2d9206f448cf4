#include "vesk_core/redaction/log_line.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LogLine, OneLineHoldsNoControlCharacter) {
    EXPECT_EQ(vesk_core::redaction::one_log_line("a\r\nb\tc\x7f"
                                           "d"),
              "a  b c d");
}

TEST(LogLine, AnAddressIsLoggedWithoutItsCredentialsOrQuery) {
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"https://app.example/hook", "https://app.example/hook"},
        {"https://app.example/hook?token=s3cret&x=1", "https://app.example/hook?..."},
        {"https://user:pa55word@app.example:8443/hook#key=s3cret", "https://app.example:8443/hook?..."},
        {"https://user:pa55word@app.example?api_key=s3cret", "https://app.example?..."},
        {"http://app.example", "http://app.example"},
        {"not an address?token=s3cret", "not an address?..."},
        {"https://app.example/a\r\nforged", "https://app.example/a  forged"},
    };
    for (const auto& c : cases) EXPECT_EQ(vesk_core::redaction::address_for_log(c.url), c.shown) << c.url;
}

}  // namespace
