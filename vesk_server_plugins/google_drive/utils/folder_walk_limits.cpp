#include "vesk_server_plugins/google_drive/utils/folder_walk_limits.hpp"

#include <string>

#include "vesk_core/exception.hpp"

namespace vesk_server_plugins::google_drive::utils {

void FolderWalkLimits::meet(std::size_t depth) {
    if (depth > DRIVE_FOLDER_WALK_MAX_DEPTH) {
        throw vesk_core::LimitReached("Google Drive nested folders deeper than " +
                                            std::to_string(DRIVE_FOLDER_WALK_MAX_DEPTH) +
                                            " levels; the folder walk was stopped.");
    }
    if (++met_ > DRIVE_FOLDER_WALK_MAX_FOLDERS) {
        throw vesk_core::LimitReached("Google Drive kept answering with more folders; the folder walk was "
                                            "stopped at " + std::to_string(DRIVE_FOLDER_WALK_MAX_FOLDERS) +
                                            " folders.");
    }
}

}  // namespace vesk_server_plugins::google_drive::utils
