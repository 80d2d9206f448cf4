#include "vesk_core/helpers/temporary_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/threading/descriptor_limit.hpp"

namespace vesk_core::helpers {
namespace {

std::shared_ptr<spdlog::logger> folder_logger() { return log::get("helpers.temporary_folder"); }

std::error_code last_error() { return {errno, std::generic_category()}; }

constexpr std::size_t kMaxLeftovers = 64;

// Removes every entry of the open folder `folder` (which it closes), a folder inside
// through a descriptor of its own. Unlinking while the listing is read may hide an entry
// from it, so the listing is read again until a pass removes nothing.
bool empty_folder(int folder, std::error_code& error) noexcept {
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        error = last_error();
        ::close(folder);
        return false;
    }
    bool removed_some = true;
    while (removed_some) {
        removed_some = false;
        ::rewinddir(listing);
        while (const dirent* entry = ::readdir(listing)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            if (::unlinkat(::dirfd(listing), name, 0) == 0) {
                removed_some = true;
                continue;
            }
            if (errno != EISDIR && errno != EPERM) {
                if (!error) error = last_error();
                continue;
            }
            const int inner = ::openat(::dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0) {
                if (!error) error = last_error();
                continue;
            }
            std::error_code inner_error;
            if (empty_folder(inner, inner_error) && ::unlinkat(::dirfd(listing), name, AT_REMOVEDIR) == 0) {
                removed_some = true;
            } else if (!error) {
                error = inner_error ? inner_error : last_error();
            }
        }
        if (error) break;
    }
    ::closedir(listing);
    return !error;
}

}  // namespace

void LeftoverFolders::add(std::filesystem::path path) {
    const std::lock_guard lock(mutex_);
    // A folder that fails every time would otherwise be kept, and tried, without end.
    if (paths_.size() >= kMaxLeftovers) {
        folder_logger()->error("Gave up on removing the temporary folder {}: {} others wait already.",
                               paths_.front().string(), kMaxLeftovers);
        paths_.erase(paths_.begin());
    }
    paths_.push_back(std::move(path));
}

void LeftoverFolders::retry() noexcept {
    std::vector<std::filesystem::path> paths;
    {
        const std::lock_guard lock(mutex_);
        if (paths_.empty()) return;
        paths.swap(paths_);
    }
    for (auto& path : paths) {
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (!error) {
            folder_logger()->info("Removed the temporary folder {} left by an earlier call.", path.string());
            continue;
        }
        const std::lock_guard lock(mutex_);
        paths_.push_back(std::move(path));
    }
}

std::size_t LeftoverFolders::size() const {
    const std::lock_guard lock(mutex_);
    return paths_.size();
}

TemporaryFolder::TemporaryFolder(std::string_view prefix, std::string what, std::shared_ptr<LeftoverFolders> leftovers)
    : what_(std::move(what)), leftovers_(std::move(leftovers)) {
    if (leftovers_) leftovers_->retry();
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        const int failure = errno;
        folder_logger()->error("Could not create {} in {}: {}", what_, pattern, std::strerror(failure));
        throw InternalError("Could not create a temporary folder for " + what_ + ".");
    }
    descriptor_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor_ < 0) {
        const int failure = errno;
        ::rmdir(pattern.c_str());  // new and empty: it goes without a descriptor
        threading::refuse_if_descriptor_limit(failure, what_);
        throw InternalError("Could not open a temporary folder for " + what_ + ": " + std::strerror(failure));
    }
    path_ = std::move(pattern);
}

bool TemporaryFolder::remove_now(std::error_code& error) noexcept {
    if (descriptor_ >= 0) {
        const int folder = std::exchange(descriptor_, -1);
        if (empty_folder(folder, error) && ::rmdir(path_.c_str()) == 0) return true;
        if (!error) error = last_error();
        return false;
    }
    // Its descriptor went with an earlier try; descriptors may be free by now.
    error.clear();
    std::filesystem::remove_all(path_, error);
    return !error;
}

void TemporaryFolder::remove() {
    if (path_.empty()) return;
    std::error_code error;
    if (!remove_now(error)) {
        if (error.category() == std::generic_category()) threading::refuse_if_descriptor_limit(error.value(), what_);
        throw InternalError("Could not remove " + what_ + ": " + error.message());
    }
    path_.clear();
    if (leftovers_) leftovers_->retry();
}

TemporaryFolder::~TemporaryFolder() {
    if (path_.empty()) return;
    std::error_code error;
    if (!remove_now(error)) {
        folder_logger()->error("Could not remove {} {}: {}; it is removed again at the next call.", what_,
                               path_.string(), error.message());
        if (leftovers_) leftovers_->add(path_);
        return;
    }
    if (leftovers_) leftovers_->retry();
}

}  // namespace vesk_core::helpers
