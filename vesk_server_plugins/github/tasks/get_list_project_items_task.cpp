#include "vesk_server_plugins/github/tasks/get_list_project_items_task.hpp"

#include <exception>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/tasks/executor.hpp"
#include "vesk_core/tasks/task.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_server_plugins/auth/bearer.hpp"
#include "vesk_server_plugins/common/cache.hpp"
#include "vesk_server_plugins/common/callback.hpp"
#include "vesk_server_plugins/common/sealed_hand_off.hpp"
#include "vesk_server_plugins/github/constant.hpp"

namespace vesk_server_plugins::github::tasks::get_list_project_items_task {

namespace {

spdlog::logger& project_items_log() { return vesk_core::log::root(); }

void deliver(const Json& payload, const std::optional<std::vector<std::string>>& callback_urls) {
    common::with_callbacks([&]() { return std::pair<Json, std::vector<std::string>>(payload, callback_urls.value_or(std::vector<std::string>{})); })();
}

}  // namespace

ProcessedItems process_items_from_project_request(const std::vector<ProjectItem>& items,
                                                  const GetItemsFromProjectParameter& parameter, std::int64_t page,
                                                  std::int64_t per_page) {
    const std::vector<ProjectItem> kept = filter_project_items(items, parameter);
    ProcessedItems result;
    if (parameter.summarize) {
        result = summarize_items(kept);
    } else {
        result = cut_project_page(kept, page, per_page);
    }
    deliver(project_items_payload(result), parameter.callback_urls);
    return result;
}

void save_project_items_token(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                              const std::string& auth_schema_key, std::string_view token) {
    common::save_sealed_hand_off(cache, config, auth_schema_key, common::serialize_cache_data(Json(std::string(token))),
                                 std::chrono::seconds(constant::GITHUB_PROJECTS_DEFAULT_TTL),
                                 PROJECT_ITEMS_HAND_OFF_KEY_LABEL);
}

vesk_core::tasks::Signature project_items_signature(const std::string& organization, std::int64_t number,
                                                    const std::string& auth_schema_key, const std::string& item_key,
                                                    const GetItemsFromProjectParameter& parameter, std::int64_t page,
                                                    std::int64_t per_page) {
    return vesk_core::tasks::signature(
        std::string(GET_ITEMS_FROM_PROJECT_TASK),
        Json::array({organization, number, auth_schema_key, item_key, parameter.to_json(), page, per_page}));
}

Json get_items_from_project_task(vesk_core::tasks::Task& task, const Json& arguments) {
    const auto parameter = GetItemsFromProjectParameter::from_json(arguments.at("parameter"));
    const std::int64_t page = arguments.at("page").get<std::int64_t>();
    const std::int64_t per_page = arguments.at("per_page").get<std::int64_t>();
    try {
        const auto& cache = *task.app().cache_service();
        const auto& config = *task.app().config_service();
        const std::string auth_schema_key = arguments.at("auth_schema_key").get<std::string>();
        std::string opened;
        try {
            opened = common::load_sealed_hand_off(cache, config, auth_schema_key, PROJECT_ITEMS_HAND_OFF_KEY_LABEL);
        } catch (...) {
            cache.delete_key(auth_schema_key);
            throw;
        }
        cache.delete_key(auth_schema_key);
        const Json token = common::deserialize_cache_data(opened);
        const auth::BearerTokenAuthentication credential(token.is_string() ? token.get<std::string>() : opened);
        const auto items = get_items_from_project_process(
            arguments.at("organization").get<std::string>(), arguments.at("number").get<std::int64_t>(), credential,
            http::GithubAddresses::from_config(config), cache, arguments.at("item_key").get<std::string>());
        if (parameter.callback_urls && !parameter.callback_urls->empty()) {
            process_items_from_project_request(items, parameter, page, per_page);
        }
        return nullptr;
    } catch (...) {
        const std::string reason = vesk_core::tasks::describe_exception(std::current_exception());
        project_items_log().error("Error loading project items: {}", reason);
        // The task is not retried: its callers hear of the failure now or never.
        deliver(failed_project_items_payload(parameter, page, per_page, reason), parameter.callback_urls);
        throw;
    }
}

namespace {

const vesk_core::tasks::TaskRegistrar project_items_registrar{
    {.name = std::string(GET_ITEMS_FROM_PROJECT_TASK),
     .parameters = {"organization", "number", "auth_schema_key", "item_key", "parameter", "page", "per_page"},
     .options = {.max_retries = 3},
     .body = &get_items_from_project_task}};

}  // namespace

}  // namespace vesk_server_plugins::github::tasks::get_list_project_items_task
