#pragma once
// The cache key of one folder's file-type count, shared by the request and the task.
#include <string>
#include <string_view>

namespace vesk_server_plugins::google_drive::utils {

inline constexpr std::string_view GOOGLE_DRIVE_SUMMARIZE_FOLDER_TOTAL_FILES_CACHE_KEY =
    "google_drive_summarize_folder_total_files";

// "google_drive_summarize_folder_total_files_<email>_<folder_id>", nothing escaped: one
// key per Google account and folder, whichever client or linked account asked.
std::string get_summarize_files_cache_key(std::string_view email, std::string_view folder_id);

}  // namespace vesk_server_plugins::google_drive::utils
