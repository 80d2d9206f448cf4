#pragma once
// What a start of the server writes into its data folder (the folder, the key file, the
// SQLite store and its journal) goes again when that start is refused: the next start finds
// the folder as this one found it, and is not held to a key that sealed nothing it serves.
// Only entries that were not there when the guard was made are removed; nothing that was
// there is touched.
#include <filesystem>
#include <set>
#include <string>

namespace vesk_core::host {

class StartFiles {
public:
    // Notes what the data folder holds now (nothing, when it does not exist).
    explicit StartFiles(const std::string& data_dir);
    // Unless kept: removes the folder's new entries, then the folders this start made, when
    // they are empty.
    ~StartFiles();
    StartFiles(const StartFiles&) = delete;
    StartFiles& operator=(const StartFiles&) = delete;

    // What the start wrote stays: it serves, or an outside store has taken its key.
    void keep() noexcept { kept_ = true; }

private:
    void remove_new_entries() const;

    std::filesystem::path folder_;
    std::filesystem::path first_made_;  // the outermost folder missing at the start; empty when none
    std::set<std::string> found_;       // the names the folder held
    bool kept_ = false;
};

}  // namespace vesk_core::host
