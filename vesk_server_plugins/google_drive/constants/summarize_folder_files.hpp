#pragma once
// Constants of the folder file-type count (request side and task side).
#include <chrono>
#include <string_view>

namespace vesk_server_plugins::google_drive::constants {

// A folder entry's value while that folder is being counted.
inline constexpr std::string_view GOOGLE_DRIVE_SUMMARIZE_FOLDER_TOTAL_FILES_PROCESSING_VALUE = "processing";
// Lifetime of a folder entry, marker or summary.
inline constexpr std::chrono::seconds GOOGLE_DRIVE_SUMMARIZE_FOLDER_TOTAL_FILES_CACHE_TTL{3600};
// Retry limit of the count task's registration (the body never asks for a retry).
inline constexpr int GOOGLE_DRIVE_SUMMARIZE_FOLDER_TASK_MAX_RETRY = 3;
// Reads of a sub-folder entry that holds another count's marker, and the pause after each.
inline constexpr int GOOGLE_DRIVE_SUMMARIZE_FOLDER_CACHE_RETRY_COUNT = 5;
inline constexpr std::chrono::milliseconds GOOGLE_DRIVE_SUMMARIZE_FOLDER_CACHE_RETRY_DELAY_SECONDS{2000};

}  // namespace vesk_server_plugins::google_drive::constants
