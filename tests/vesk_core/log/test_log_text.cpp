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

}  // namespace
