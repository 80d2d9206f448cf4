#include "vesk_core/log/log_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "vesk_core/exception.hpp"

namespace {

// An error whose message quotes an outside service, as the plug-ins' errors do.
class QuotingError : public vesk_core::VeskException, public vesk_core::log::LoggedAs {
public:
    QuotingError(std::string message, std::string log_text)
        : VeskException(std::move(message), 502), LoggedAs(std::move(log_text)) {}
};

TEST(LogText, AnErrorIsLoggedByItsLogTextElseByItsMessage) {
    EXPECT_EQ(vesk_core::log::log_text_of(QuotingError("GitHub API error 500: it said secret", "GitHub API error 500")),
              "GitHub API error 500");
    EXPECT_EQ(vesk_core::log::log_text_of(QuotingError("ours to log", "")), "ours to log");
    EXPECT_EQ(vesk_core::log::log_text_of(vesk_core::VeskException(std::string("with\0nul", 8))),
              std::string("with\0nul", 8));
    EXPECT_EQ(vesk_core::log::log_text_of(std::runtime_error("plain")), "plain");
    try {
        [[maybe_unused]] const auto parsed = nlohmann::json::parse("{\"token\": \"abc");
        FAIL();
    } catch (const nlohmann::json::exception& error) {
        EXPECT_EQ(vesk_core::log::log_text_of(error), "JSON error 101");
    }
}

TEST(LogText, OneLineHoldsNoControlCharacter) {
    EXPECT_EQ(vesk_core::log::one_log_line("a\r\nb\tc\x7f"
                                           "d"),
              "a  b c d");
}

TEST(LogText, AnAddressIsLoggedWithoutItsCredentialsOrQuery) {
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
    for (const auto& c : cases) EXPECT_EQ(vesk_core::log::address_for_log(c.url), c.shown) << c.url;
}

}  // namespace
