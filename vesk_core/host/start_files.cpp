#include "vesk_core/host/start_files.hpp"

#include <system_error>

namespace vesk_core::host {

namespace fs = std::filesystem;

StartFiles::StartFiles(const std::string& data_dir) : hold_(data_dir), alone_(hold_.try_alone()) {
    if (!alone_) return;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(hold_.folder(), error)) {
        found_.insert(entry.path().filename().string());
    }
}

StartFiles::~StartFiles() {
    if (kept_ || !alone_) return;
    try {
        remove_new_entries();
    } catch (...) {
        // A listing that fails half way leaves the rest: the refusal itself is what counts.
    }
}

void StartFiles::keep() {
    kept_ = true;
    if (!alone_) return;
    hold_.share();
    alone_ = false;
}

void StartFiles::remove_new_entries() const {
    std::error_code error;
    std::set<fs::path> made;
    for (const auto& entry : fs::directory_iterator(hold_.folder(), error)) {
        if (found_.count(entry.path().filename().string()) == 0) made.insert(entry.path());
    }
    for (const auto& path : made) fs::remove_all(path, error);
    const fs::path& first_made = hold_.first_made();
    if (first_made.empty()) return;
    // The folders this start made, innermost first; fs::remove leaves one that is not empty.
    for (fs::path folder = hold_.folder(); !folder.empty(); folder = folder.parent_path()) {
        if (!fs::remove(folder, error) || folder == first_made) break;
    }
}

}  // namespace vesk_core::host
