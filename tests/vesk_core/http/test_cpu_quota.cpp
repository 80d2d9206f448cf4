#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cgroup_files.hpp"
#include "vesk_core/http/cpu_quota.hpp"

namespace cpu_quota_tests {

using vesk_test::CgroupFiles;
using vesk_core::http::cpu_quota_cores;

TEST(CpuQuota, ReadsTheQuotaOfCgroupV2AndV1) {
    struct Case {
        std::string name;
        std::string proc;
        std::map<std::string, std::string> files;
        std::optional<std::size_t> cores;
    };
    const std::vector<Case> cases = {
        {"v2, a limit of 2 CPUs in the process's own cgroup", "0::/kubepods/pod1/c1\n",
         {{"kubepods/pod1/c1/cpu.max", "200000 100000\n"}}, 2},
        {"v2, a limit of 1.5 CPUs rounds up", "0::/app\n", {{"app/cpu.max", "150000 100000\n"}}, 2},
        {"v2, half a CPU is one", "0::/app\n", {{"app/cpu.max", "50000 100000\n"}}, 1},
        {"v2, no limit", "0::/app\n", {{"app/cpu.max", "max 100000\n"}}, std::nullopt},
        {"v2 in a cgroup namespace: the path is / and the file at the top", "0::/\n", {{"cpu.max", "400000 100000\n"}}, 4},
        {"v2, the listed path not under this mount: the top's file", "0::/elsewhere/c1\n",
         {{"cpu.max", "300000 100000\n"}}, 3},
        {"v1, cpu and cpuacct mounted together", "4:cpu,cpuacct:/docker/abc\n2:memory:/docker/abc\n",
         {{"cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "300000\n"}, {"cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1, no quota (-1)", "1:cpu:/\n", {{"cpu/cpu.cfs_quota_us", "-1\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"v1, the cpuacct controller alone is not the cpu one", "2:cpuacct:/\n",
         {{"cpuacct/cpu.cfs_quota_us", "100000\n"}, {"cpuacct/cpu.cfs_period_us", "100000\n"}}, std::nullopt},
        {"a text that is no number", "0::/\n", {{"cpu.max", "lots 100000\n"}}, std::nullopt},
        {"a period of nought", "0::/\n", {{"cpu.max", "100000 0\n"}}, std::nullopt},
        {"no cgroup files at all", "0::/app\n", {}, std::nullopt},
        {"an unreadable /proc/self/cgroup line", "garbage\n", {{"cpu.max", "200000 100000\n"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const CgroupFiles files(c.proc, c.files);
        EXPECT_EQ(cpu_quota_cores(files.proc_cgroup(), files.mount()), c.cores) << c.name;
    }
}

TEST(CpuQuota, NoProcFileIsNoQuota) {
    EXPECT_EQ(cpu_quota_cores("/nonexistent/proc/self/cgroup", "/nonexistent"), std::nullopt);
}

}  // namespace cpu_quota_tests
