#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cgroup_files.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/http/memory_quota.hpp"
#include "vesk_core/http/server_settings.hpp"

namespace memory_quota_tests {

using vesk_core::http::cgroup_memory_limit;
using vesk_core::http::default_max_server_bytes;
using vesk_test::CgroupFiles;

TEST(MemoryQuota, ReadsTheLimitOfCgroupV2AndV1) {
    struct Case {
        std::string name;
        std::string proc;
        std::map<std::string, std::string> files;
        std::optional<std::size_t> bytes;
    };
    const std::vector<Case> cases = {
        {"v2, 2 GiB in the process's own cgroup", "0::/kubepods/pod1/c1\n",
         {{"kubepods/pod1/c1/memory.max", "2147483648\n"}}, std::size_t{2} << 30},
        {"v2, no limit", "0::/app\n", {{"app/memory.max", "max\n"}}, std::nullopt},
        {"v2 in a cgroup namespace", "0::/\n", {{"memory.max", "1073741824\n"}}, std::size_t{1} << 30},
        {"v1, 512 MiB", "4:memory:/docker/abc\n1:cpu:/\n", {{"memory/docker/abc/memory.limit_in_bytes", "536870912\n"}},
         std::size_t{512} << 20},
        {"v1, unlimited is a huge number", "4:memory:/\n", {{"memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         std::nullopt},
        {"not a number", "0::/\n", {{"memory.max", "plenty\n"}}, std::nullopt},
        {"no files", "0::/app\n", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const CgroupFiles files(c.proc, c.files);
        EXPECT_EQ(cgroup_memory_limit(files.proc_cgroup(), files.mount()), c.bytes) << c.name;
    }
}

TEST(MemoryQuota, TheServersBudgetIsHalfOfWhatTheProcessMayUse) {
    constexpr std::size_t kGiB = std::size_t{1} << 30;
    EXPECT_EQ(default_max_server_bytes(std::nullopt, 24 * kGiB), 12 * kGiB);
    EXPECT_EQ(default_max_server_bytes(4 * kGiB, 24 * kGiB), 2 * kGiB) << "the cgroup's limit is what may be used";
    EXPECT_EQ(default_max_server_bytes(64 * kGiB, 8 * kGiB), 4 * kGiB) << "a limit above the machine is the machine";
    EXPECT_GT(vesk_core::http::machine_memory_bytes(), std::size_t{64} << 20);
}

TEST(MemoryQuota, TheSettingTakesBytesWithBinaryUnitsAndMakesTheProcessBudget) {
    struct Case {
        std::string text;
        std::optional<std::size_t> bytes;  // none: refused at start
    };
    const std::vector<Case> cases = {
        {"2GiB", std::size_t{2} << 30}, {"2 GiB", std::size_t{2} << 30}, {"512MiB", std::size_t{512} << 20},
        {"64m", std::size_t{64} << 20}, {"1073741824", std::size_t{1} << 30}, {"3G", std::size_t{3} << 30},
        {"1TiB", std::size_t{1} << 40},   {"1KiB", std::nullopt},            {"2GB!", std::nullopt},
        {"lots", std::nullopt},           {"-1", std::nullopt},              {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        vesk_core::ConfigService config;
        config.set_override("VESK_MAX_SERVER_BYTES", c.text);
        if (!c.bytes) {
            EXPECT_THROW(vesk_core::http::ServerSettings::from_config(config), std::runtime_error) << c.text;
            continue;
        }
        const auto settings = vesk_core::http::ServerSettings::from_config(config);
        EXPECT_EQ(settings.max_server_bytes, *c.bytes) << c.text;
        ASSERT_TRUE(settings.call_limits.server) << c.text;
        EXPECT_EQ(settings.call_limits.server->limit(), *c.bytes) << c.text;
    }
    const vesk_core::ConfigService defaults;
    const auto settings = vesk_core::http::ServerSettings::from_config(defaults);
    EXPECT_EQ(settings.max_server_bytes,
              default_max_server_bytes(cgroup_memory_limit(), vesk_core::http::machine_memory_bytes()));
    EXPECT_EQ(settings.call_limits.server->wait(), std::chrono::seconds(5));
}

// Below 64 MiB an idle server's own memory leaves no call room: such a budget is refused at
// start with why, rather than started to answer every call 503.
TEST(MemoryQuota, ABudgetTooSmallToServeIsRefusedAtStartWithWhy) {
    for (const std::string text : {"1MiB", "4MiB", "67108863"}) {
        vesk_core::ConfigService config;
        config.set_override("VESK_MAX_SERVER_BYTES", text);
        try {
            vesk_core::http::ServerSettings::from_config(config);
            ADD_FAILURE() << text << " was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Setting VESK_MAX_SERVER_BYTES must be at least 64MiB (67108864 bytes): below that the memory an "
                      "idle server itself moves by leaves no room for an ordinary call, got '" + text + "'");
        }
    }
    vesk_core::ConfigService smallest;
    smallest.set_override("VESK_MAX_SERVER_BYTES", "64MiB");
    EXPECT_EQ(vesk_core::http::ServerSettings::from_config(smallest).max_server_bytes, std::size_t{64} << 20);
}

}  // namespace memory_quota_tests
