#pragma once
// A /proc/self/cgroup text and the files of a cgroup mount in a temporary folder, for the
// readers of the CPU quota and the memory limit.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

namespace vesk_test {

namespace fs = std::filesystem;

// A /proc/self/cgroup text and the files of a cgroup mount, in a folder of their own.
class CgroupFiles {
public:
    CgroupFiles(const std::string& proc_text, const std::map<std::string, std::string>& files)
        : folder_(fs::temp_directory_path() / ("vesk-cgroup-" + std::to_string(::getpid()) + "-" + std::to_string(++made_))) {
        fs::create_directories(folder_ / "mount");
        write(folder_ / "proc_cgroup", proc_text);
        for (const auto& [path, text] : files) {
            const fs::path file = folder_ / "mount" / path;
            fs::create_directories(file.parent_path());
            write(file, text);
        }
    }
    ~CgroupFiles() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path proc_cgroup() const { return folder_ / "proc_cgroup"; }
    fs::path mount() const { return folder_ / "mount"; }

private:
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
    static inline int made_ = 0;
    fs::path folder_;
};

}  // namespace vesk_test
