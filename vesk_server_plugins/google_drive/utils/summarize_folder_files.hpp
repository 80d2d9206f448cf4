#pragma once
// The cache key of one folder's file-type count and the name the count's task is
// registered under, shared by the request and the task: the request sends the task by
// name and needs nothing else of it.
#include <cstddef>
#include <string>
#include <string_view>

#include "vesk_server_plugins/google_drive/utils/folder_walk_limits.hpp"

namespace vesk_server_plugins::google_drive::utils {

inline constexpr std::string_view GOOGLE_DRIVE_SUMMARIZE_FOLDER_TOTAL_FILES_CACHE_KEY =
    "google_drive_summarize_folder_total_files";

// The folder count's request budget at the default call budget: one listing for every
// folder the walk may meet (utils/folder_walk_limits.hpp) and a token renewal.
inline constexpr std::size_t FOLDER_COUNT_MAX_REQUESTS = DRIVE_FOLDER_WALK_MAX_FOLDERS + 1;

inline constexpr std::string_view SUMMARIZE_FOLDER_FILES_BY_TYPE_TASK =
    "vesk_server_plugins.google_drive.tasks.summarize_folder_files_by_type_task.summarize_folder_files_by_type_task";

// "google_drive_summarize_folder_total_files_<email>_<folder_id>", nothing escaped: one
// key per Google account and folder, whichever client or linked account asked.
std::string get_summarize_files_cache_key(std::string_view email, std::string_view folder_id);

}  // namespace vesk_server_plugins::google_drive::utils
