#include "vesk_core/store/sqlite_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vesk_core::store {
namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }

// Opening for writing is what SQLite does, and it is refused for an immutable file even
// to root, for whom the mode bits alone say nothing.
std::optional<std::string> open_for_writing_fault(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    const int error = errno;
    if (error == ENOENT) return std::nullopt;
    return "cannot write " + path + ": " + errno_text(error);
}

}  // namespace

std::string sqlite_wal_path(const std::string& database_path) { return database_path + "-wal"; }
std::string sqlite_shm_path(const std::string& database_path) { return database_path + "-shm"; }

std::optional<std::string> sqlite_files_write_fault(const std::string& database_path) {
    for (const auto& path : {database_path, sqlite_wal_path(database_path), sqlite_shm_path(database_path)}) {
        if (auto fault = open_for_writing_fault(path)) return fault;
    }
    // SQLite creates the -wal and -shm files beside the database when they are missing.
    std::string folder = std::filesystem::path(database_path).parent_path().string();
    if (folder.empty()) folder = ".";
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        return "cannot create files in " + folder + " (for " + sqlite_wal_path(database_path) + " and " +
               sqlite_shm_path(database_path) + "): " + errno_text(error);
    }
    return std::nullopt;
}

std::optional<std::string> shared_memory_write_fault(const std::string& shm_path) {
    if (::faccessat(AT_FDCWD, shm_path.c_str(), W_OK, AT_EACCESS) == 0) return std::nullopt;
    const int error = errno;
    if (error == ENOENT) return std::nullopt;
    return "cannot write " + shm_path + ": " + errno_text(error);
}

}  // namespace vesk_core::store
