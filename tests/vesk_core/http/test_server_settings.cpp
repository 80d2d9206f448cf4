/*
 * Checks how the server's settings come about, first from the cores open to the calling thread,
 * then from a ConfigService. Overrides are set as strings under their keys, and from_config turns
 * them into typed fields or throws. The second test goes from defaults through accepted overrides
 * to refused ones.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/http/server_settings.hpp"

namespace {

using vesk_core::ConfigService;
using vesk_core::http::ServerSettings;

// A container's or taskset's share of a large machine: threads sized by the machine's
// cores outnumbered the cores the process may use, and the serving threads took turns.
TEST(ServerSettings, ThreadsOnTheCpuFollowTheCoresTheProcessMayUse) {
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // Core 0 may lie outside the allowed set, and pinning to a forbidden core fails, so the lowest
    // allowed one is searched for: a mask of {4, 5} gives 4.
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Must be built while the one-core mask holds. The old mask returns before the checks, so
    // later tests on this thread get their cores back.
    const ServerSettings settings;
    sched_setaffinity(0, sizeof before, &before);
    EXPECT_EQ(settings.running_workers, 1u);
    EXPECT_EQ(settings.io_threads, 1u);
}

TEST(ServerSettings, ReadsOverridesAndRefusesValuesOutOfRange) {
    ConfigService config;
    const auto defaults = ServerSettings::from_config(config);
    EXPECT_GE(defaults.threads, 512u);
    EXPECT_EQ(defaults.keep_alive_max_count, 10000u);
    EXPECT_EQ(defaults.max_body_bytes, 32u * 1024u * 1024u);
    EXPECT_EQ(defaults.max_json_depth, 64u);

    EXPECT_EQ(defaults.running_workers, ServerSettings::usable_cores());
    EXPECT_LE(defaults.running_workers, defaults.threads);
    EXPECT_EQ(defaults.next_request_wait_microseconds, 200);

    config.set_override("VESK_HTTP_THREADS", "12");
    config.set_override("VESK_HTTP_RUNNING_WORKERS", "3");
    // Zero is a valid wait, as it is for the keep-alive seconds below; thread and worker counts
    // refuse it.
    config.set_override("VESK_HTTP_NEXT_REQUEST_WAIT_MICROSECONDS", "0");
    config.set_override("VESK_HTTP_KEEPALIVE_MAX", "500");
    config.set_override("VESK_HTTP_KEEPALIVE_SECONDS", "0");
    config.set_override("VESK_MAX_BODY_BYTES", "1048576");
    config.set_override("VESK_MAX_JSON_DEPTH", "20");
    const auto set = ServerSettings::from_config(config);
    EXPECT_EQ(set.threads, 12u);
    EXPECT_EQ(set.running_workers, 3u);
    EXPECT_EQ(set.next_request_wait_microseconds, 0);
    EXPECT_EQ(set.keep_alive_max_count, 500u);
    EXPECT_EQ(set.keep_alive_seconds, 0);
    EXPECT_EQ(set.max_body_bytes, 1048576u);
    EXPECT_EQ(set.max_json_depth, 20u);

    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"VESK_HTTP_THREADS", "0"},
             {"VESK_HTTP_THREADS", "-4"},
             {"VESK_HTTP_RUNNING_WORKERS", "0"},
             {"VESK_HTTP_NEXT_REQUEST_WAIT_MICROSECONDS", "-1"},
             {"VESK_MAX_BODY_BYTES", "lots"},
             {"VESK_HTTP_KEEPALIVE_SECONDS", "99999"},
             {"VESK_BACKGROUND_THREADS", "0"},
             {"VESK_MAX_JSON_DEPTH", "0"}}) {
        // A fresh config each round leaves one bad value to blame, so the error must name this
        // key.
        ConfigService bad;
        bad.set_override(key, value);
        try {
            ServerSettings::from_config(bad);
            // Records the failure without throwing, so the remaining pairs are still tried.
            ADD_FAILURE() << key << "=" << value << " was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(key), std::string::npos) << error.what();
        }
    }
}

}  // namespace
