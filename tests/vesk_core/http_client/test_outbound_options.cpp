#include <gtest/gtest.h>

#include <sys/resource.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/http_client/outbound_options.hpp"

namespace hc = vesk_core::http_client;

namespace {

// The setting under its name, under the name it had before (still read, so a deployment
// that set it keeps its value), both (the new name wins), and refused values.
TEST(OutboundOptions, TheIdleBoundIsReadUnderItsNameOrItsFormerOne) {
    struct Case {
        const char* what;
        std::optional<std::string> current;
        std::optional<std::string> former;
        std::optional<std::size_t> expected;  // none: refused at start
    };
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, 1024},
        {"the name", "300", std::nullopt, 300},
        {"the former name", std::nullopt, "200", 200},
        {"both", "300", "200", 300},
        {"zero", "0", std::nullopt, std::nullopt},
        {"zero under the former name", std::nullopt, "0", std::nullopt},
        {"not a number", "many", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vesk_core::ConfigService config;
        if (c.current) config.set_override("VESK_OUTBOUND_IDLE_CONNECTIONS_PER_HOST", *c.current);
        if (c.former) config.set_override("VESK_OUTBOUND_CONNECTIONS_PER_HOST", *c.former);
        if (c.expected) {
            EXPECT_EQ(hc::OutboundOptions::from_config(config).idle_connections_per_host, *c.expected);
        } else {
            EXPECT_THROW(hc::OutboundOptions::from_config(config), std::runtime_error);
        }
    }
}

// Idle connections hold descriptors the calls need: at most a quarter of the open-file
// limit is kept, whatever the setting says.
TEST(OutboundOptions, NoMoreThanAQuarterOfTheOpenFileLimitIsKeptIdle) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    lowered.rlim_cur = 400;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const std::size_t kept_by_default = hc::OutboundOptions{}.idle_handles_kept();
    const std::size_t kept_when_set_lower = hc::OutboundOptions{.idle_connections_per_host = 30}.idle_handles_kept();
    ::setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(kept_by_default, 100u);
    EXPECT_EQ(kept_when_set_lower, 30u);
}

}  // namespace
