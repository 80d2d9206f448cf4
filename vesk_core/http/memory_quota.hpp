#pragma once
// The memory this process may use: its cgroup's limit (a container's memory limit, cgroup
// v2's memory.max or v1's memory.limit_in_bytes) where one is set, else the machine's.
// Past a cgroup's limit the kernel kills the process, every call in it lost; the
// server's budget for its calls (VESK_MAX_SERVER_BYTES) is derived from this figure.
#include <cstddef>
#include <filesystem>
#include <optional>

namespace vesk_core::http {

// The cgroup's limit in bytes; nothing when none is set ("max", v1's huge "unlimited")
// or it cannot be read.
std::optional<std::size_t> cgroup_memory_limit(const std::filesystem::path& proc_self_cgroup = "/proc/self/cgroup",
                                               const std::filesystem::path& cgroup_root = "/sys/fs/cgroup");

// The machine's physical memory in bytes.
std::size_t machine_memory_bytes() noexcept;

// The default of VESK_MAX_SERVER_BYTES: half of what the process may use, the rest left
// to what no call's budget counts (the program, thread stacks, caches, the allocator's
// free lists) and to the machine's other work.
std::size_t default_max_server_bytes(std::optional<std::size_t> cgroup_limit, std::size_t machine_bytes) noexcept;

}  // namespace vesk_core::http
