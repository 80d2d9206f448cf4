#include "vesk_server_plugins/google_drive/helper/summarize_folder_files.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/tasks/executor.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_core/threading/count_budget.hpp"
#include "vesk_server_plugins/background_task/utils.hpp"
#include "vesk_server_plugins/common/cache.hpp"
#include "vesk_server_plugins/common/callback.hpp"
#include "vesk_server_plugins/common/callback_url.hpp"
#include "vesk_server_plugins/common/kept_failure.hpp"
#include "vesk_server_plugins/common/sealed_hand_off.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google/services/user_info.hpp"
#include "vesk_server_plugins/google_drive/constants/summarize_folder_files.hpp"
#include "vesk_server_plugins/google_drive/helper/account_email.hpp"
#include "vesk_server_plugins/google_drive/utils/auth_hand_off.hpp"
#include "vesk_server_plugins/google_drive/utils/summarize_folder_files.hpp"

namespace vesk_server_plugins::google_drive::helper {

using vesk_core::Json;
namespace c = constants;

namespace {

spdlog::logger& folder_request_log() {
    static const auto logger = vesk_core::log::get("google_drive.helper.summarize_folder_files");
    return *logger;
}

bool is_processing_status(const Json& cached_result) {
    return cached_result.is_string() &&
           cached_result.get_ref<const std::string&>() == c::GOOGLE_DRIVE_SUMMARIZE_FOLDER_TOTAL_FILES_PROCESSING_VALUE;
}

std::vector<std::string> callback_urls_of(const requests::GetFolderTotalFileByTypeSummaryRequest& request) {
    return request.callback_urls.value_or(std::vector<std::string>{});
}

std::pair<Json, std::vector<std::string>> finished_answer(const Json& cached_result, const std::string& folder_id,
                                                          const std::vector<std::string>& callback_urls) {
    if (!callback_urls.empty()) folder_request_log().info("Sending folder summary for folder ID: {}", folder_id);
    return {Json{{"folder_id", folder_id}, {"summary", cached_result}}, callback_urls};
}

Json return_response(const Json& cached_result, const std::string& folder_id,
                     const std::vector<std::string>& callback_urls) {
    return common::with_callbacks(&finished_answer)(cached_result, folder_id, callback_urls);
}

Json return_still_processing_response(const std::string& folder_id) {
    return Json{{"is_processing", true}, {"folder_id", folder_id}, {"summary", Json::object()}};
}

// The running count serves these URLs when it finishes the folder.
void wait_for_running_count(vesk_core::tasks::TaskApp& app, const vesk_core::cache::CacheService& cache,
                            const std::string& key, const std::vector<std::string>& callback_urls) {
    if (callback_urls.empty()) return;
    common::save_callback_urls(cache, key, callback_urls, common::callback_urls_ttl(*app.config_service()));
}

vesk_core::tasks::Signature count_task(const std::string& folder_id, const std::string& email) {
    return vesk_core::tasks::signature(std::string(utils::SUMMARIZE_FOLDER_FILES_BY_TYPE_TASK),
                                       Json::array({folder_id, email}));
}

void prepare_background_task(vesk_core::tasks::TaskApp& app, const std::string& email,
                             const requests::GetFolderTotalFileByTypeSummaryRequest& request,
                             const google::auth::GoogleCredentials& auth_scheme,
                             const vesk_core::cache::CacheService& cache) {
    const std::string key = utils::get_summarize_files_cache_key(email, request.folder_id);
    utils::save_auth_hand_off(cache, *app.config_service(), email, auth_scheme);
    wait_for_running_count(app, cache, key, callback_urls_of(request));
    common::dispatch_with_hand_off(cache, utils::auth_hand_off_key(email), [&] {
        const vesk_core::threading::CallBudgetScope within_the_count(
            vesk_core::threading::count_budget(utils::FOLDER_COUNT_MAX_REQUESTS));
        app.send(count_task(request.folder_id, email));
    });
}

Json count_in_request(vesk_core::tasks::TaskApp& app, const std::string& email, const std::string& key,
                      const requests::GetFolderTotalFileByTypeSummaryRequest& request,
                      const google::auth::GoogleCredentials& auth_scheme, const vesk_core::cache::CacheService& cache) {
    folder_request_log().info("No worker available, processing folder {} synchronously", request.folder_id);
    try {
        utils::save_auth_hand_off(cache, *app.config_service(), email, auth_scheme);
        {
            const vesk_core::threading::CallBudgetScope within_the_count(
                vesk_core::threading::count_budget(utils::FOLDER_COUNT_MAX_REQUESTS));
            app.apply(count_task(request.folder_id, email));
        }
        const auto cached = cache.get(key);
        if (!cached || cached->empty()) {
            throw std::runtime_error("The count of folder " + request.folder_id + " left no result");
        }
        const Json value = common::deserialize_cache_data(*cached);
        if (is_processing_status(value)) {
            // Another count of this folder began after ours ended: its result is the newer one.
            wait_for_running_count(app, cache, key, callback_urls_of(request));
            return return_still_processing_response(request.folder_id);
        }
        return return_response(value, request.folder_id, callback_urls_of(request));
    } catch (...) {
        const std::string reason = vesk_core::tasks::describe_exception(std::current_exception());
        try {
            // A failure the walk kept stays; anything else it left goes.
            const auto left = cache.get(key);
            if (!left || !common::kept_failure_of(*left)) cache.delete_key(key);
        } catch (const std::exception& error) {
            folder_request_log().error("Could not remove the entry of folder {}: {}", request.folder_id, vesk_core::log::log_text_of(error));
        }
        folder_request_log().error("Error processing folder {} synchronously: {}", request.folder_id, reason);
        throw;
    }
}

}  // namespace

Json summarize_folder_total_files_by_type(const requests::GetFolderTotalFileByTypeSummaryRequest& request,
                                          const google::auth::GoogleCredentials& auth_scheme,
                                          const std::shared_ptr<vesk_core::cache::CacheService>& cache_service) {
    if (!cache_service) throw vesk_core::ValueError("cache_service is required");
    common::validate_optional_callback_urls(request.callback_urls);  // before any work
    const auto& cache = *cache_service;
    const std::string email = account_email(google::services::GoogleUserInfoService(auth_scheme));
    const std::string key = utils::get_summarize_files_cache_key(email, request.folder_id);

    if (const auto cached = cache.get(key); cached && !cached->empty()) {
        if (const auto failure = common::kept_failure_of(*cached)) common::answer_kept_failure(*failure);
        const Json value = common::deserialize_cache_data(*cached);
        if (!is_processing_status(value)) return return_response(value, request.folder_id, callback_urls_of(request));
        wait_for_running_count(*vesk_core::tasks::current_app(), cache, key, callback_urls_of(request));
        return return_still_processing_response(request.folder_id);
    }

    const auto app = vesk_core::tasks::current_app();
    if (background_task::is_worker_available(*app)) {
        prepare_background_task(*app, email, request, auth_scheme, cache);
        return return_still_processing_response(request.folder_id);
    }
    return count_in_request(*app, email, key, request, auth_scheme, cache);
}

}  // namespace vesk_server_plugins::google_drive::helper
