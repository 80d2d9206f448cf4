#include "vesk_core/helpers/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace vesk_core::helpers {

bool ensure_private_directory(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();  // "var/" is "var"
    std::error_code error;
    if (folder.empty() || std::filesystem::is_directory(folder, error)) return false;
    if (!folder.parent_path().empty()) std::filesystem::create_directories(folder.parent_path(), error);
    // mkdir with the mode at once: no moment in which others may enter.
    if (::mkdir(folder.c_str(), 0700) == 0) {
        ::chmod(folder.c_str(), 0700);  // the umask may have taken bits the owner needs
        return true;
    }
    if (errno != EEXIST) throw std::runtime_error("Cannot create the folder " + path + ": " + std::strerror(errno));
    return false;
}

void ensure_private_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno != EEXIST) throw std::runtime_error("Cannot create the file " + path + ": " + std::strerror(errno));
}

}  // namespace vesk_core::helpers
