#include "vesk_core/http/cpu_quota.hpp"

#include <fstream>
#include <sstream>
#include <system_error>
#include <string>
#include <vector>

namespace vesk_core::http {
namespace {

namespace fs = std::filesystem;

// Without throwing: a folder this process may not search is one without the file.
bool has_file(const fs::path& file) {
    std::error_code unreadable;
    return fs::exists(file, unreadable);
}

std::optional<std::string> first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    return line;
}

std::optional<long long> number(const std::string& text) {
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        return used == text.size() ? std::optional<long long>(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::size_t> cores_of(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return std::nullopt;  // -1 (v1) or nonsense: no quota
    return static_cast<std::size_t>((quota + period - 1) / period);
}

// "max 100000" or "200000 100000".
std::optional<std::size_t> read_cpu_max(const fs::path& file) {
    const auto line = first_line(file);
    if (!line) return std::nullopt;
    std::istringstream words(*line);
    std::string quota;
    std::string period;
    if (!(words >> quota >> period) || quota == "max") return std::nullopt;
    const auto q = number(quota);
    const auto p = number(period);
    return q && p ? cores_of(*q, *p) : std::nullopt;
}

std::optional<std::size_t> read_cfs(const fs::path& folder) {
    const auto quota = first_line(folder / "cpu.cfs_quota_us");
    const auto period = first_line(folder / "cpu.cfs_period_us");
    if (!quota || !period) return std::nullopt;
    const auto q = number(*quota);
    const auto p = number(*period);
    return q && p ? cores_of(*q, *p) : std::nullopt;
}

// The process's own cgroup below the mount, then the mount's top: inside a container with
// its own cgroup namespace the listed path is "/", and without one the listed path may
// not exist under the container's mount, whose top is then the container's cgroup.
std::vector<fs::path> folders(const fs::path& mount, const std::string& listed) {
    std::vector<fs::path> out;
    const fs::path relative = fs::path(listed).relative_path();
    if (!relative.empty()) out.push_back(mount / relative);
    out.push_back(mount);
    return out;
}

bool names_cpu_controller(const std::string& controllers) {
    std::istringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');) {
        if (name == "cpu") return true;
    }
    return false;
}

}  // namespace

std::optional<std::size_t> cpu_quota_cores(const fs::path& proc_self_cgroup, const fs::path& cgroup_root) {
    std::ifstream in(proc_self_cgroup);
    if (!in) return std::nullopt;
    // Lines "hierarchy:controllers:path"; v2's is "0::path".
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string hierarchy = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (hierarchy == "0" && controllers.empty()) {
            for (const auto& folder : folders(cgroup_root, path)) {
                if (has_file(folder / "cpu.max")) return read_cpu_max(folder / "cpu.max");
            }
        } else if (names_cpu_controller(controllers)) {
            for (const auto& mount : {cgroup_root / "cpu", cgroup_root / controllers}) {
                for (const auto& folder : folders(mount, path)) {
                    if (has_file(folder / "cpu.cfs_quota_us")) return read_cfs(folder);
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace vesk_core::http
