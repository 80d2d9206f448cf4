#include "vesk_server_plugins/google_drive/helper/summarize_folder_files.hpp"

#include <stdexcept>

namespace vesk_server_plugins::google_drive::helper {

vesk_core::Json summarize_folder_total_files_by_type(const requests::GetFolderTotalFileByTypeSummaryRequest&,
                                                     std::shared_ptr<const google::auth::GoogleCredentials>,
                                                     std::shared_ptr<vesk_core::cache::CacheService>) {
    throw std::logic_error("The folder count is not built yet");
}

}  // namespace vesk_server_plugins::google_drive::helper
