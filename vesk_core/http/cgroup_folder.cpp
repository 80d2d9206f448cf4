#include "vesk_core/http/cgroup_folder.hpp"

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace vesk_core::http {
namespace {

namespace fs = std::filesystem;

// Without throwing: a folder this process may not search is one without the file.
bool has_file(const fs::path& file) {
    std::error_code unreadable;
    return fs::exists(file, unreadable);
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

bool names_controller(const std::string& controllers, const std::string& wanted) {
    std::istringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');) {
        if (name == wanted) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> first_line_of(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    return line;
}

std::optional<long long> whole_number(const std::string& text) {
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        return used == text.size() ? std::optional<long long>(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<CgroupFolder> find_cgroup_folder(const std::string& controller, const std::string& v2_file,
                                               const std::string& v1_file, const fs::path& proc_self_cgroup,
                                               const fs::path& cgroup_root) {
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
                if (has_file(folder / v2_file)) return CgroupFolder{folder, true};
            }
        } else if (names_controller(controllers, controller)) {
            for (const auto& mount : {cgroup_root / controller, cgroup_root / controllers}) {
                for (const auto& folder : folders(mount, path)) {
                    if (has_file(folder / v1_file)) return CgroupFolder{folder, false};
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace vesk_core::http
