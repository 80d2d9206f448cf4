#pragma once
// The request side of a folder's file-type count: the count of the folder and all its
// sub-folders runs as a task-queue task (tasks/summarize_folder_files_by_type_task.hpp)
// when a worker is up, and inside the request otherwise.
//
// A finished count stays under the folder key (utils/summarize_folder_files.hpp) for an
// hour and is answered from there, its caller's callback URLs receiving it too. While a
// count runs, a request's URLs join the folder's callback list, which the count serves
// when it finishes. A worker reaches Drive as the caller through the sealed credential
// hand-off (utils/auth_hand_off.hpp). A count that failed at a limit keeps its failure
// under the folder key (common/kept_failure.hpp), answered 502 until it expires; the count
// runs under a budget of its own (utils::FOLDER_COUNT_MAX_REQUESTS at the default call
// budget), on a worker too.
#include <memory>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/google_drive/requests/files.hpp"

namespace vesk_server_plugins::google::auth { class GoogleCredentials; }

namespace vesk_server_plugins::google_drive::helper {

// {"is_processing": true, "folder_id", "summary": {}} while a count runs (or was just
// handed to a worker), {"folder_id", "summary"} once there is a count. Uses the process's
// task application (its configuration gives the hand-off key). Without a cache:
// ValueError "cache_service is required", before anything is asked of Google.
vesk_core::Json summarize_folder_total_files_by_type(
    const requests::GetFolderTotalFileByTypeSummaryRequest& request, const google::auth::GoogleCredentials& auth_scheme,
    const std::shared_ptr<vesk_core::cache::CacheService>& cache_service = nullptr);

}  // namespace vesk_server_plugins::google_drive::helper
