#pragma once
// Helper functions for creating Labels in Google Mail, and the per-label statistics
// computed in the background.
//
// Errors: list, get and delete wrap a failure as "An error occurred: " and its cause;
// modify wraps it with the cause's text alone; create lets it through unchanged.
//
// Statistics: the first request for an account stores the marker "processing" under
// "mail::label_stats_<user id>" (3600 s) with an atomic store-if-absent, and only the
// request that stored it schedules the background run, so concurrent requests start
// one run. The run lists the labels, reads each label's details and stores one object
// ("0", "1", ... after the list order) of thirteen members per label for 3600 s; a
// failure deletes the key and logs "[Label Stats] Background processing failed: ...",
// except a failure at a limit (the label cap, the run's budget), which is kept in place of
// the marker and answered 502 until it expires (common/kept_failure.hpp). The run has a
// budget of its own, LABEL_STATS_MAX_REQUESTS at the default call budget
// (vesk_core/threading/count_budget.hpp), so the label cap ends it first.
// A read count is total minus unread, null when that difference has no 64-bit value.
#include <cstddef>
#include <memory>
#include <string>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http/background_tasks.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google_mail/requests/labels.hpp"
#include "vesk_server_plugins/google_mail/services/labels.hpp"

namespace vesk_server_plugins::google_mail::helper {

using services::GoogleMailLabelsService;

vesk_core::Json list_labels(const GoogleMailLabelsService& service);
vesk_core::Json create_labels(const requests::CreateLabelsRequest& request, const GoogleMailLabelsService& service);
vesk_core::Json get_label_details(const requests::GetLabelDetailsRequest& request, const GoogleMailLabelsService& service);
vesk_core::Json modify_labels(const requests::ModifyLabelsRequest& request, const GoogleMailLabelsService& service);
vesk_core::Json delete_labels(const requests::DeleteLabelRequest& request, const GoogleMailLabelsService& service);

inline constexpr const char* GMAIL_PR_COMMITS_CACHE_KEY = "mail::label_stats";
inline constexpr int GMAIL_PR_COMMITS_CACHE_TTL = 3600;
inline constexpr const char* GMAIL_PR_COMMITS_PROCESSING_VALUE = "processing";
inline constexpr const char* LABEL_STATS_PROCESSING_MESSAGE = "Label statistics are being processed in the background.";
// The most labels one run reads the details of, one call each: twice what a mailbox can
// hold (10,000 labels of the user's and Gmail's own few). A longer list fails the run
// before any call, as any other failure does.
inline constexpr std::size_t LABEL_STATS_MAX_LABELS = 20'000;
// The list, each label's details and a token renewal.
inline constexpr std::size_t LABEL_STATS_MAX_REQUESTS = 1 + LABEL_STATS_MAX_LABELS + 1;

// Context for label statistics. `user_id` must name the linked account: one value per
// account, never shared (the Gmail alias "me" is no such identifier).
struct LabelStatsContext {
    std::string user_id;
    std::string cache_key() const { return std::string(GMAIL_PR_COMMITS_CACHE_KEY) + "_" + user_id; }
};

// Configuration for label statistics.
struct LabelStatsConfig {
    std::shared_ptr<const google::auth::GoogleCredentials> auth_scheme;
    LabelStatsContext context;
    vesk_core::http::BackgroundTasks& background_tasks;
    std::shared_ptr<vesk_core::cache::CacheService> cache_service;
};

// The stored statistics, or {"message": LABEL_STATS_PROCESSING_MESSAGE}; a kept failure
// is OutsideAnswerError (502) with its text.
vesk_core::Json handle_label_stats_request(const LabelStatsConfig& config);

// The background run; never throws for a failure of its own work.
void process_label_stats_background(const google::auth::GoogleCredentials& auth_scheme,
                                    const LabelStatsContext& context, const vesk_core::cache::CacheService& cache_service);

}  // namespace vesk_server_plugins::google_mail::helper
