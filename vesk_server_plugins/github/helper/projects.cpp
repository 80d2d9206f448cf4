#include "vesk_server_plugins/github/helper/projects.hpp"

#include <exception>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/crypto/random.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_server_plugins/auth/scheme.hpp"
#include "vesk_server_plugins/background_task/utils.hpp"
#include "vesk_server_plugins/common/callback_url.hpp"
#include "vesk_server_plugins/common/sealed_hand_off.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/helper/common.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"
#include "vesk_server_plugins/github/helper/token_digest.hpp"
#include "vesk_server_plugins/github/tasks/get_list_project_items_task.hpp"

namespace vesk_server_plugins::github::helper {

using vesk_core::Json;

namespace {

std::shared_ptr<spdlog::logger> projects_logger() {
    return vesk_core::log::get("vesk_server_plugins.github.helper.projects");
}

std::string text_or_none(const std::optional<std::string>& value) { return value ? *value : "None"; }

// An enumeration member as GitHub names it, or nothing.
template <class E>
std::optional<std::string> member_text(const std::optional<E>& value) {
    if (!value) return std::nullopt;
    return std::string(handler::model::enum_text(*value));
}

std::string list_cache_key(const requests::GithubListProjectsRequest& q, std::int64_t per_page,
                           const std::string& digest) {
    const std::string parameters = q.organization + ":" + q.query.value_or("") + ":" + text_or_none(q.cursor) + ":" +
                                   (q.from_last.value_or(false) ? "True" : "False") + ":" + std::to_string(per_page) +
                                   ":" + text_or_none(member_text(q.order_by)) + ":" +
                                   text_or_none(member_text(q.direction)) + ":" +
                                   text_or_none(member_text(q.min_permission_level));
    return vesk_core::cache::CacheService::build_key(constant::GITHUB_PROJECTS_CACHE_KEY, "list", parameters, digest);
}

std::optional<Json> cached_projects(const vesk_core::cache::CacheService& cache, const std::string& key) {
    try {
        const auto value = cache.get(key);
        if (!value || value->empty()) return std::nullopt;
        projects_logger()->debug("Retrieved projects list from cache: {}", key);
        return Json::parse(*value);
    } catch (const std::exception& error) {
        projects_logger()->warn("Error retrieving from cache: {}", vesk_core::log::log_text_of(error));
        return std::nullopt;
    }
}

void cache_projects(const vesk_core::cache::CacheService& cache, const std::string& key, const Json& data) {
    try {
        cache.set(key, data.dump(), constant::GITHUB_PROJECTS_DEFAULT_TTL);
        projects_logger()->debug("Cached formatted projects list in {}", key);
    } catch (const std::exception& error) {
        projects_logger()->warn("Error caching results: {}", vesk_core::log::log_text_of(error));
    }
}

}  // namespace

std::optional<tasks::get_list_project_items_task::ProcessedItems> get_items_from_project(
    const requests::GithubListProjectCardsRequest& request, const auth::AuthenticationScheme& auth_scheme,
    const vesk_core::cache::CacheService& cache_service, const vesk_core::ConfigService& config) {
    namespace items_task = tasks::get_list_project_items_task;
    const std::string& organization = request.organization;
    const std::int64_t number = request.number;
    const std::int64_t page = get_sanitized_page(request.page);
    const std::int64_t per_page = get_sanitized_per_page(request.per_page);
    if (organization.empty() || number == 0) throw vesk_core::ValueError("Organization and number must be provided");
    const items_task::GetItemsFromProjectParameter parameter{
        request.status,          request.type,          request.created_at_from, request.created_at_to,
        request.updated_at_from, request.updated_at_to, request.filters,         request.summarize.value_or(false),
        request.callback_urls};
    common::validate_optional_callback_urls(parameter.callback_urls);
    const std::string token = auth_scheme.get_token();
    const std::string digest = token_digest(token);
    const std::string board_key = vesk_core::cache::CacheService::build_key(
        constant::GITHUB_PROJECTS_CACHE_KEY, "item", organization, std::to_string(number), digest);
    std::optional<Json> board;
    if (request.force_new.value_or(false)) {
        cache_service.delete_key(board_key);
    } else if (auto stored = cache_service.get(board_key); stored && !stored->empty()) {
        board = Json::parse(*stored);
    }
    if (board && board->is_array()) {
        std::vector<entities::ProjectItem> items;
        for (const auto& item : *board) items.push_back(entities::ProjectItem::from_dict(item));
        return items_task::process_items_from_project_request(items, parameter, page, per_page);
    }
    const auto app = vesk_core::tasks::TaskRegistry::instance().current_app();
    if (background_task::is_worker_available(*app)) {
        const std::string auth_key =
            vesk_core::cache::CacheService::build_key(constant::GITHUB_PROJECTS_CACHE_KEY, "item_auth", organization,
                                                      std::to_string(number), digest, vesk_core::crypto::random_uuid());
        items_task::save_project_items_token(cache_service, config, auth_key, token);
        common::dispatch_with_hand_off(cache_service, auth_key, [&] {
            app->send(items_task::project_items_signature(organization, number, auth_key, board_key, parameter,
                                                          page, per_page));
        });
        return std::nullopt;
    }
    const auto items = items_task::get_items_from_project_process(
        organization, number, auth_scheme, http::GithubAddresses::from_config(config), cache_service, board_key);
    return items_task::process_items_from_project_request(items, parameter, page, per_page);
}

Json project_list_variables(const requests::GithubListProjectsRequest& q) {
    const auto min_permission_level = member_text(q.min_permission_level);
    Json variables{{"org", q.organization},
                   {"query", q.query ? Json(*q.query) : Json(nullptr)},
                   {"minPermissionLevel", min_permission_level ? Json(*min_permission_level) : Json(nullptr)}};
    if (q.order_by || q.direction) {
        variables["orderBy"] = Json{{"field", member_text(q.order_by).value_or("NUMBER")},
                                    {"direction", member_text(q.direction).value_or("ASC")}};
    }
    variables["cursor"] = q.cursor ? Json(*q.cursor) : Json(nullptr);
    return variables;
}

std::pair<std::vector<gql::ProjectData>, http::GithubApiCursorMeta> get_projects_list(
    const auth::AuthenticationScheme& auth_scheme, const requests::GithubListProjectsRequest& request,
    const vesk_core::cache::CacheService* cache_service, const http::GithubAddresses& addresses, bool force_new) {
    const std::int64_t per_page = get_sanitized_per_page(request.per_page);
    try {
        const std::string key = list_cache_key(request, per_page, token_digest(auth_scheme));
        if (!force_new && cache_service != nullptr) {
            if (auto cached = cached_projects(*cache_service, key); cached && !cached->empty()) {
                auto page = gql::GQLProjectListResponse::from_dict(*cached, per_page);
                return {std::move(page.data), std::move(page.meta)};
            }
        }
        const auto data = query_github_gql(auth_scheme,
                                           gql::get_project_list_query(per_page, request.cursor, request.from_last),
                                           project_list_variables(request), addresses);
        auto page = gql::GQLProjectListResponse::from_dict(data, per_page);
        if (cache_service != nullptr) cache_projects(*cache_service, key, data);
        return {std::move(page.data), std::move(page.meta)};
    } catch (const std::exception& error) {
        projects_logger()->error("Error retrieving projects list: {}", vesk_core::log::log_text_of(error));
        throw;
    }
}

}  // namespace vesk_server_plugins::github::helper
