#include "vesk_core/http/memory_quota.hpp"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "vesk_core/http/cgroup_folder.hpp"

namespace vesk_core::http {
namespace {

// v1 writes "no limit" as the largest multiple of the page size that fits a signed 64-bit
// number; anything at or past an exbibyte is taken as none.
constexpr long long kNoLimitAtLeast = 1LL << 60;

}  // namespace

std::optional<std::size_t> cgroup_memory_limit(const std::filesystem::path& proc_self_cgroup,
                                               const std::filesystem::path& cgroup_root) {
    const auto folder =
        find_cgroup_folder("memory", "memory.max", "memory.limit_in_bytes", proc_self_cgroup, cgroup_root);
    if (!folder) return std::nullopt;
    const auto line = first_line_of(folder->path / (folder->v2 ? "memory.max" : "memory.limit_in_bytes"));
    if (!line || *line == "max") return std::nullopt;
    const auto bytes = whole_number(*line);
    if (!bytes || *bytes <= 0 || *bytes >= kNoLimitAtLeast) return std::nullopt;
    return static_cast<std::size_t>(*bytes);
}

std::size_t machine_memory_bytes() noexcept {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return std::size_t{4} << 30;  // unknown: a small machine's
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
}

std::size_t default_max_server_bytes(std::optional<std::size_t> cgroup_limit, std::size_t machine_bytes) noexcept {
    const std::size_t usable = cgroup_limit ? std::min(*cgroup_limit, machine_bytes) : machine_bytes;
    return usable / 2;
}

}  // namespace vesk_core::http
