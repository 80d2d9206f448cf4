#pragma once
// A data folder is held by every process that uses it: an advisory lock (flock(2)) on the
// folder's own descriptor, so that holding it writes nothing into it. The processes that use a
// folder hold it shared; a process that makes the folder's first files (the key file, the store)
// holds it alone while it makes and uses them, so no other process opens half made files, and
// only a process that holds it alone may remove what it made there. A folder removed while a
// process waited for it is made again, and that process holds the new one.
#include <filesystem>
#include <string>

namespace vesk_core::host {

class FolderHold {
public:
    // Holds the folder shared, making it (0700, with its parents) when it is missing; waits
    // while another process holds it alone. Throws std::runtime_error naming the folder when
    // it cannot be made, opened or locked.
    explicit FolderHold(const std::string& folder);
    ~FolderHold();
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;

    // Holds the folder alone when no other process holds it, without waiting; otherwise goes
    // on holding it shared. Whether it is held alone now.
    bool try_alone();
    // Held alone: holds it shared from now on.
    void share();

    const std::filesystem::path& folder() const noexcept { return folder_; }
    // The outermost folder this hold made (the folder itself or a parent); empty when the
    // folder was there.
    const std::filesystem::path& first_made() const noexcept { return first_made_; }

private:
    // Takes the lock `operation` (flock's LOCK_SH or LOCK_EX) on the folder at its path,
    // making the folder again when the one this descriptor names was removed meanwhile.
    void take(int operation);
    void open_folder();
    void close_folder() noexcept;
    bool names_the_folder() const;

    std::filesystem::path folder_;
    std::filesystem::path first_made_;
    int fd_ = -1;
};

}  // namespace vesk_core::host
