#pragma once
// The cores a cgroup's CPU quota grants this process (a container's CPU limit), read from
// cgroup v2's cpu.max or v1's cpu.cfs_quota_us and cpu.cfs_period_us. A limit of 2 CPUs
// on a large machine leaves every core in the affinity mask, so threads sized by the mask
// alone outnumbered what the quota lets run, and the kernel stopped them all for the rest
// of each period once it was spent.
#include <cstddef>
#include <filesystem>
#include <optional>

namespace vesk_core::http {

// The quota over the period, rounded up; nothing when there is no quota or it cannot be
// read. `proc_self_cgroup` is /proc/self/cgroup, `cgroup_root` where the cgroup file
// systems are mounted (/sys/fs/cgroup).
std::optional<std::size_t> cpu_quota_cores(const std::filesystem::path& proc_self_cgroup = "/proc/self/cgroup",
                                           const std::filesystem::path& cgroup_root = "/sys/fs/cgroup");

}  // namespace vesk_core::http
