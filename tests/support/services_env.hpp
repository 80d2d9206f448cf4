#pragma once
// Addresses of the servers scripts/test starts. Without them a test that needs one is
// skipped, unless VESK_TEST_REQUIRE_SERVICES is set (as scripts/test does), where the
// missing server is a failure instead.
#include <optional>
#include <string>

namespace vesk_test {

std::optional<std::string> service_url(const char* variable);

}  // namespace vesk_test

// Skips (or fails under scripts/test) when the server named by the variable is absent.
#define VESK_REQUIRE_SERVICE(variable, out)                                          \
    do {                                                                              \
        auto vesk_url_ = ::vesk_test::service_url(variable);                          \
        if (!vesk_url_) {                                                             \
            if (std::getenv("VESK_TEST_REQUIRE_SERVICES")) FAIL() << variable " unset"; \
            GTEST_SKIP() << variable " is not set";                                  \
        }                                                                             \
        out = *vesk_url_;                                                             \
    } while (0)
