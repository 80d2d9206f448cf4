#include "support/unwritable.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vesk_test {
namespace {

bool chattr(const std::string& flag, const std::string& path) {
    const std::string command = "chattr " + flag + " '" + path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool writable(const std::string& path, bool folder) {
    if (folder) return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

Unwritable::Unwritable(std::string path) : path_(std::move(path)) {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) return;
    mode_ = info.st_mode & 07777;
    const bool folder = S_ISDIR(info.st_mode);
    immutable_ = chattr("+i", path_);
    if (!immutable_) ::chmod(path_.c_str(), folder ? 0555 : 0444);
    works_ = !writable(path_, folder);
}

Unwritable::~Unwritable() { restore(); }

void Unwritable::restore() {
    if (restored_) return;
    restored_ = true;
    if (immutable_) {
        chattr("-i", path_);
    } else {
        ::chmod(path_.c_str(), mode_);
    }
}

}  // namespace vesk_test
