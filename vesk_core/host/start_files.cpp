#include "vesk_core/host/start_files.hpp"

#include <system_error>

namespace vesk_core::host {

namespace fs = std::filesystem;

StartFiles::StartFiles(const std::string& data_dir) : folder_(fs::path(data_dir).lexically_normal()) {
    if (folder_.filename().empty()) folder_ = folder_.parent_path();  // "var/" is "var"
    std::error_code error;
    if (folder_.empty()) return;
    if (fs::is_directory(folder_, error)) {
        for (const auto& entry : fs::directory_iterator(folder_, error)) found_.insert(entry.path().filename().string());
        return;
    }
    for (fs::path missing = folder_; !missing.empty() && !fs::exists(missing, error); missing = missing.parent_path()) {
        first_made_ = missing;
        if (missing == missing.parent_path()) break;
    }
}

StartFiles::~StartFiles() {
    if (kept_ || folder_.empty()) return;
    try {
        remove_new_entries();
    } catch (...) {
        // A listing that fails half way leaves the rest: the refusal itself is what counts.
    }
}

void StartFiles::remove_new_entries() const {
    std::error_code error;
    std::set<fs::path> made;
    for (const auto& entry : fs::directory_iterator(folder_, error)) {
        if (found_.count(entry.path().filename().string()) == 0) made.insert(entry.path());
    }
    for (const auto& path : made) fs::remove_all(path, error);
    if (first_made_.empty()) return;
    // The folders this start made, innermost first; fs::remove leaves one that is not empty.
    for (fs::path folder = folder_; !folder.empty(); folder = folder.parent_path()) {
        if (!fs::remove(folder, error) || folder == first_made_) break;
    }
}

}  // namespace vesk_core::host
