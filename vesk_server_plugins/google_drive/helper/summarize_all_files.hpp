#pragma once
// File-type categories, and the count of a whole Drive by category.
//
// The count runs after the response: the first request of an account writes the marker
// "processing" under "google_drive_summarize_total_files_by_type_<email>" (3600 s) and
// hands one job to the request's background tasks; the job counts every non-trashed,
// non-folder file, split by whether its first parent lies in the account's My Drive
// tree, and replaces the marker with the result (3600 s). Until then every request
// answers the processing object; afterwards the stored result. No callback is made: the
// caller asks again. A job that fails at a limit keeps its failure in place of the marker
// (common/kept_failure.hpp), answered 502 until it expires; any other failure deletes
// the key.
//
// The walk down My Drive's folders is bounded (utils/folder_walk_limits.hpp); the file
// listing, which holds only counts, reads at most DRIVE_FILE_COUNT_MAX_PAGES pages of 100
// (ten million files, twice what one account may create). Past either the job fails. The
// job runs under a budget of its own (vesk_core/threading/count_budget.hpp) of
// DRIVE_FILE_COUNT_MAX_REQUESTS at the default call budget: every folder met once, every
// page of the file listing and the root lookup, so the caps, not the budget, end it.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"
#include "vesk_server_plugins/google_drive/utils/folder_walk_limits.hpp"

namespace vesk_core::http {
class BackgroundTasks;
}

namespace vesk_server_plugins::google::services { class GoogleUserInfoService; }

namespace vesk_server_plugins::google_drive::helper {

inline constexpr std::size_t DRIVE_FILE_COUNT_MAX_PAGES = 100'000;
inline constexpr std::size_t DRIVE_FILE_COUNT_MAX_REQUESTS =
    1 + utils::DRIVE_FOLDER_WALK_MAX_FOLDERS + DRIVE_FILE_COUNT_MAX_PAGES;

// MIME type to category, 20 distinct types in table order ("text/markdown" once,
// although the MIME table names it twice).
const std::vector<std::pair<std::string_view, std::string_view>>& MIMETYPE_TO_FILE_TYPE();

// "documents", "spreadsheets", "presentations", "forms_and_templates", or "others" for
// every text the table does not hold exactly (no case folding, trimming or parameters).
std::string_view get_file_type_category(std::string_view mime_type);

// Adds `count` to `category` in a count map (a category not yet there is appended), so
// categories keep the order in which they were first met. A sum past the 64-bit range
// (only a damaged stored summary can hold such counts) is InternalError, not a wrap.
void add_file_type_count(vesk_core::Json& counts, std::string_view category, long long count = 1);

inline constexpr std::string_view GOOGLE_DRIVE_SUMMARIZE_TOTAL_FILES_BY_TYPE_CACHE_KEY =
    "google_drive_summarize_total_files_by_type";
inline constexpr std::chrono::seconds GOOGLE_DRIVE_SUMMARIZE_TOTAL_FILES_BY_TYPE_CACHE_TTL{3600};
inline constexpr std::string_view GOOGLE_DRIVE_SUMMARIZE_TOTAL_FILES_BY_TYPE_PROCESSING_VALUE = "processing";

// The processing answer ({"is_processing": true, "total_all_files": {},
// "total_my_drive_files": {}, "total_shared_with_me_files": {}}) or the stored result
// ({"total_all_files", "total_shared_with_me_files", "total_my_drive_files"}). The job
// keeps its own copy of `file_service`. A kept failure is OutsideAnswerError (502) with
// its text; `config` gives how long one is kept (the default without it). Without a cache
// or background tasks: ValueError "cache_service and background_tasks are required",
// before anything is asked of Google.
vesk_core::Json summarize_total_files_by_type(const services::GoogleDriveFileService& file_service,
                                              const google::services::GoogleUserInfoService& user_info_service,
                                              std::shared_ptr<vesk_core::cache::CacheService> cache_service = nullptr,
                                              vesk_core::http::BackgroundTasks* background_tasks = nullptr,
                                              std::shared_ptr<const vesk_core::ConfigService> config = nullptr);

}  // namespace vesk_server_plugins::google_drive::helper
