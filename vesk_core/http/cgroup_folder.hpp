#pragma once
// Where the limits of this process's cgroup are written: the folder of its cgroup v2
// (one hierarchy, "0::path" in /proc/self/cgroup) or of its v1 hierarchy for one
// controller. Read by the CPU quota and the memory limit alike.
#include <filesystem>
#include <optional>
#include <string>

namespace vesk_core::http {

struct CgroupFolder {
    std::filesystem::path path;
    bool v2 = false;
};

// The first folder that holds `v2_file` (cgroup v2) or `v1_file` (the v1 hierarchy of
// `controller`, mounted at <root>/<controller> or at <root>/<its controllers>), looked
// for below the listed path first and then at the mount's top; nothing when neither is found.
std::optional<CgroupFolder> find_cgroup_folder(const std::string& controller, const std::string& v2_file,
                                               const std::string& v1_file,
                                               const std::filesystem::path& proc_self_cgroup,
                                               const std::filesystem::path& cgroup_root);

// The first line of a file, or nothing when it cannot be read.
std::optional<std::string> first_line_of(const std::filesystem::path& file);
// A whole decimal number, or nothing.
std::optional<long long> whole_number(const std::string& text);

}  // namespace vesk_core::http
