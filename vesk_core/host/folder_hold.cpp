#include "vesk_core/host/folder_hold.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "vesk_core/helpers/private_files.hpp"

namespace vesk_core::host {

namespace fs = std::filesystem;

namespace {

// The outermost of `folder` and its parents that is missing; empty when `folder` is there.
fs::path outermost_missing(const fs::path& folder) {
    fs::path first;
    std::error_code error;
    for (fs::path missing = folder; !missing.empty() && !fs::exists(missing, error); missing = missing.parent_path()) {
        first = missing;
        if (missing == missing.parent_path()) break;
    }
    return first;
}

int lock_folder_fd(int fd, int operation) {
    int done = 0;
    while ((done = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return done;
}

}  // namespace

FolderHold::FolderHold(const std::string& folder) : folder_(fs::path(folder).lexically_normal()) {
    if (folder_.filename().empty()) folder_ = folder_.parent_path();  // "var/" is "var"
    if (folder_.empty()) folder_ = ".";
    take(LOCK_SH);
}

FolderHold::~FolderHold() { close_folder(); }

bool FolderHold::try_alone() {
    if (lock_folder_fd(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) {
        throw std::runtime_error("Cannot lock the folder " + folder_.string() + ": " + std::strerror(errno));
    }
    // A conversion that fails has given up the shared lock too (flock(2)): taken again, on the
    // folder that is at the path now.
    take(LOCK_SH);
    return false;
}

void FolderHold::share() {
    if (lock_folder_fd(fd_, LOCK_SH) != 0) {
        throw std::runtime_error("Cannot lock the folder " + folder_.string() + ": " + std::strerror(errno));
    }
}

void FolderHold::take(int operation) {
    // A process that held the folder alone may remove it (it made it, and its start failed)
    // while this one waits for it: the lock is then on a folder that is gone, and is taken on
    // the one made again. Bounded, as a folder removed over and over is no folder to serve from.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (fd_ < 0) open_folder();
        if (fd_ < 0) continue;
        if (lock_folder_fd(fd_, operation) != 0) {
            throw std::runtime_error("Cannot lock the folder " + folder_.string() + ": " + std::strerror(errno));
        }
        if (names_the_folder()) return;
        close_folder();
    }
    throw std::runtime_error("Cannot hold the folder " + folder_.string() +
                             ": another process removed it each time it was made");
}

void FolderHold::open_folder() {
    const fs::path missing = outermost_missing(folder_);
    try {
        // The parents that were missing count as made here too: one another process made
        // meanwhile is only ever removed when empty, which loses nothing.
        const bool made = helpers::ensure_private_directory(folder_.string());
        first_made_ = made ? (missing.empty() ? folder_ : missing) : fs::path();
    } catch (const std::runtime_error&) {
        // A parent removed between its making and the folder's: the next attempt makes both.
        const fs::path parent = folder_.has_parent_path() ? folder_.parent_path() : fs::path(".");
        std::error_code error;
        if (fs::exists(parent, error)) throw;
        return;
    }
    fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Removed between its making and its opening: the next attempt makes it again.
    if (fd_ < 0 && errno != ENOENT) {
        throw std::runtime_error("Cannot open the folder " + folder_.string() + ": " + std::strerror(errno));
    }
}

void FolderHold::close_folder() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool FolderHold::names_the_folder() const {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd_, &held) == 0 && ::stat(folder_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace vesk_core::host
