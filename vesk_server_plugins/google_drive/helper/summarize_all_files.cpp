#include "vesk_server_plugins/google_drive/helper/summarize_all_files.hpp"

#include <stdexcept>

namespace vesk_server_plugins::google_drive::helper {

vesk_core::Json summarize_total_files_by_type(services::GoogleDriveFileService,
                                              google::services::GoogleUserInfoService,
                                              std::shared_ptr<vesk_core::cache::CacheService>,
                                              vesk_core::http::BackgroundTasks*) {
    throw std::logic_error("The whole-Drive count is not built yet");
}

}  // namespace vesk_server_plugins::google_drive::helper
