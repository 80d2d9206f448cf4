#pragma once
// What a start of the server writes into its data folder (the folder, the key file, the
// SQLite store and its journal) goes again when that start is refused: the next start finds
// the folder as this one found it, and is not held to a key that sealed nothing it serves.
// The guard holds the folder (host/folder_hold.hpp) for its life, alone from its making until
// it is kept: only entries that were not there when it took the folder alone are removed, and
// nothing that was there is touched. Another process that holds the folder when the guard is
// made may have made or opened anything in it, so then the guard removes nothing.
#include <filesystem>
#include <set>
#include <string>

#include "vesk_core/host/folder_hold.hpp"

namespace vesk_core::host {

class StartFiles {
public:
    // Holds the folder (making it when it is missing), alone when no other process holds it,
    // and notes what it holds now.
    explicit StartFiles(const std::string& data_dir);
    // Unless kept, and when the folder is held alone: removes the folder's new entries, then
    // the folders this start made, when they are empty.
    ~StartFiles();
    StartFiles(const StartFiles&) = delete;
    StartFiles& operator=(const StartFiles&) = delete;

    // What the start wrote stays: it serves, or an outside store has taken its key. The folder
    // is held shared from now on, so other processes may use it too.
    void keep();

private:
    void remove_new_entries() const;

    FolderHold hold_;
    bool alone_ = false;
    std::set<std::string> found_;  // the names the folder held when it was held alone
    bool kept_ = false;
};

}  // namespace vesk_core::host
