#pragma once
// The bounds of a walk down Drive's folders. Drive's answers decide where such a walk
// goes, so a folder tree that never ends (a fault, a hostile peer) must not keep a count
// listing, nor fill memory or the stack. Each walk lists a folder at most once (a folder
// with several parents, or one that is its own descendant, is met again, never walked
// again) and tells these limits of each folder it meets for the first time; past one,
// OutsideAnswerError (502) names Google Drive and the bound, and the walk fails as any
// failure of Drive would.
#include <cstddef>

namespace vesk_server_plugins::google_drive::utils {

// Drive nests folders at most 100 levels deep.
inline constexpr std::size_t DRIVE_FOLDER_WALK_MAX_DEPTH = 1'000;
// Folders one walk meets: each is one listing (one call or more) and an id held.
inline constexpr std::size_t DRIVE_FOLDER_WALK_MAX_FOLDERS = 100'000;

class FolderWalkLimits {
public:
    // A folder new to the walk, `depth` levels below its first (0 for that one).
    void meet(std::size_t depth);

private:
    std::size_t met_ = 0;
};

}  // namespace vesk_server_plugins::google_drive::utils
