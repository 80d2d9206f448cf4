#include "vesk_server_plugins/google_drive/utils/summarize_folder_files.hpp"

namespace vesk_server_plugins::google_drive::utils {

std::string get_summarize_files_cache_key(std::string_view email, std::string_view folder_id) {
    std::string key(GOOGLE_DRIVE_SUMMARIZE_FOLDER_TOTAL_FILES_CACHE_KEY);
    key.append("_").append(email).append("_").append(folder_id);
    return key;
}

}  // namespace vesk_server_plugins::google_drive::utils
