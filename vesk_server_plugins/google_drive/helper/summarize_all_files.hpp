#pragma once
// The whole-Drive count of files by type, answered from the cache and computed in the
// background of the request.
#include <memory>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http/background_tasks.hpp"
#include "vesk_server_plugins/google/services/user_info.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"

namespace vesk_server_plugins::google_drive::helper {

// The wrappers are taken by value: the background count outlives the request.
vesk_core::Json summarize_total_files_by_type(services::GoogleDriveFileService file_service,
                                              google::services::GoogleUserInfoService user_info_service,
                                              std::shared_ptr<vesk_core::cache::CacheService> cache_service = nullptr,
                                              vesk_core::http::BackgroundTasks* background_tasks = nullptr);

}  // namespace vesk_server_plugins::google_drive::helper
