#pragma once
// The files the user modified or viewed during the last 24 hours, newest first.
//
// Two Drive listings, newest first by modifiedByMeTime and by viewedByMeTime (no
// folders, no trashed files, every field), each read page by page until its first
// dated file older than the threshold. Files without the listing's time are skipped
// rather than ending the listing: Drive can place them first. The two are merged by id
// (the viewed record kept, at its first place) and sorted, stably, newest first by the
// later of the two times.
//
// Every record read is held until the answer is made, so each listing reads at most
// RECENT_FILES_MAX_PAGES pages (100,000 files touched in one day at Drive's 100 a page);
// a listing that goes on is 502 naming Google Drive and the cap.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/google_drive/services/files.hpp"

namespace vesk_server_plugins::google_drive::helper {

inline constexpr std::size_t RECENT_FILES_MAX_PAGES = 1'000;

enum class TimestampField { MODIFIED_BY_ME_TIME, VIEWED_BY_ME_TIME };
std::string_view timestamp_field_name(TimestampField field);

// A JSON array of Drive file records (all fields), each file once.
vesk_core::Json recent_files(const services::GoogleDriveFileService& service);
// The same from a given threshold text.
vesk_core::Json recent_files_since(const services::GoogleDriveFileService& service, const std::string& threshold);

// `now` less 24 hours in UTC, RFC 3339: date, "T", time, ".ffffff" only when the
// microseconds are not zero, "Z".
std::string yesterday_threshold(std::chrono::system_clock::time_point now);

}  // namespace vesk_server_plugins::google_drive::helper
