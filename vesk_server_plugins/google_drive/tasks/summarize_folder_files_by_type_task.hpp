#pragma once
// The folder file-type count on the task queue.
//
// summarize_folder_files_by_type_task(folder_id, email) walks the folder depth first:
// each folder's entry holds the marker "processing" while it is walked and its summary
// afterwards (3600 s each); a sub-folder with a stored summary is not listed again, one
// holding another count's marker is waited for (5 reads, 2 s apart) and then walked
// here. A folder met again in the same walk is listed once: a second time it adds the
// summary it had, and while it is still being walked (a folder that is its own
// descendant) it adds nothing. The walk is bounded (utils/folder_walk_limits.hpp), as
// are the pages of each listing. When a folder is done its callback list is taken and
// handed to return_folder_summary(email, folder_id, callback_urls). A failure removes
// the entries of the failing folder and of every folder above it, and ends the task; a
// failure at a limit is kept in the entry of the folder the task was asked for instead
// (common/kept_failure.hpp).
//
// Every folder's walk reads the credential hand-off again; a hand-off that holds the
// refresh token of the previous folder's keeps that folder's credentials object, so a
// token renewed once serves the rest of the walk.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/google_drive/utils/summarize_folder_files.hpp"

namespace vesk_server_plugins::google_drive::tasks {

using utils::SUMMARIZE_FOLDER_FILES_BY_TYPE_TASK;
inline constexpr std::string_view RETURN_FOLDER_SUMMARY_TASK =
    "vesk_server_plugins.google_drive.tasks.summarize_folder_files_by_type_task.return_folder_summary";

// Arguments {"folder_id", "email"}; result {"folder_id", "summary"}.
vesk_core::Json summarize_folder_files_by_type_task(vesk_core::tasks::Task& task, const vesk_core::Json& arguments);

// Arguments {"email", "folder_id", "callback_urls"}. POSTs {"folder_id", "summary"} to the
// URLs and returns it; with no summary stored, returns {"folder_id", "error": "No cached
// result found", "status": "error"} and POSTs nothing; when a new count of the folder has
// begun meanwhile, puts the URLs back on the folder's callback list for that count.
vesk_core::Json return_folder_summary(vesk_core::tasks::Task& task, const vesk_core::Json& arguments);

// The stored value of a folder entry, waiting while it holds the marker: at most
// `attempts` reads with `pause` after each marker. Nothing when the entry is absent or
// empty, or still the marker after the last read.
std::optional<vesk_core::Json> read_folder_summary_waiting(
    const vesk_core::cache::CacheService& cache, const std::string& key, int attempts, std::chrono::milliseconds pause);

}  // namespace vesk_server_plugins::google_drive::tasks
