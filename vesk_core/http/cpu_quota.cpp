/*
 * Turns the CPU quota of the process's cgroup into a whole number of cores. The cgroup folder is
 * found first, its version decides which files are read, and both readers pass quota and period to
 * the same rounding. A missing file, text that is not a number or a quota without a limit gives
 * nullopt rather than an error.
 */
#include "vesk_core/http/cpu_quota.hpp"

#include <sstream>
#include <string>

#include "vesk_core/http/cgroup_folder.hpp"

namespace vesk_core::http {
namespace {

namespace fs = std::filesystem;

std::optional<std::size_t> cores_of(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return std::nullopt;  // -1 (v1) or nonsense: no quota
    // Rounds up, so part of a core counts as one: 150000 over 100000 gives 249999 / 100000 = 2,
    // and 50000 gives 1 rather than 0.
    return static_cast<std::size_t>((quota + period - 1) / period);
}

// "max 100000" or "200000 100000".
std::optional<std::size_t> read_cpu_max(const fs::path& file) {
    const auto line = first_line_of(file);
    if (!line) return std::nullopt;
    std::istringstream words(*line);
    std::string quota;
    std::string period;
    if (!(words >> quota >> period) || quota == "max") return std::nullopt;
    const auto q = whole_number(quota);
    const auto p = whole_number(period);
    return q && p ? cores_of(*q, *p) : std::nullopt;
}

std::optional<std::size_t> read_cfs(const fs::path& folder) {
    const auto quota = first_line_of(folder / "cpu.cfs_quota_us");
    const auto period = first_line_of(folder / "cpu.cfs_period_us");
    if (!quota || !period) return std::nullopt;
    const auto q = whole_number(*quota);
    const auto p = whole_number(*period);
    return q && p ? cores_of(*q, *p) : std::nullopt;
}

}  // namespace

std::optional<std::size_t> cpu_quota_cores(const fs::path& proc_self_cgroup, const fs::path& cgroup_root) {
    const auto folder = find_cgroup_folder("cpu", "cpu.max", "cpu.cfs_quota_us", proc_self_cgroup, cgroup_root);
    if (!folder) return std::nullopt;
    return folder->v2 ? read_cpu_max(folder->path / "cpu.max") : read_cfs(folder->path);
}

}  // namespace vesk_core::http
