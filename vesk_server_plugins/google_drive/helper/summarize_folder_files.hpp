#pragma once
// The count of a folder tree's files by type: from the cache, on a task-queue worker,
// or within the request when no worker answers.
#include <memory>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google_drive/requests/files.hpp"

namespace vesk_server_plugins::google_drive::helper {

vesk_core::Json summarize_folder_total_files_by_type(
    const requests::GetFolderTotalFileByTypeSummaryRequest& request,
    std::shared_ptr<const google::auth::GoogleCredentials> auth_scheme,
    std::shared_ptr<vesk_core::cache::CacheService> cache_service = nullptr);

}  // namespace vesk_server_plugins::google_drive::helper
