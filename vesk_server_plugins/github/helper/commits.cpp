#include "vesk_server_plugins/github/helper/commits.hpp"

#include <exception>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/crypto/random.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_server_plugins/auth/scheme.hpp"
#include "vesk_server_plugins/background_task/utils.hpp"
#include "vesk_server_plugins/common/callback_cache.hpp"
#include "vesk_server_plugins/common/callback_url.hpp"
#include "vesk_server_plugins/common/sealed_hand_off.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/helper/common.hpp"
#include "vesk_server_plugins/github/helper/search_fan_out.hpp"
#include "vesk_server_plugins/github/helper/token_digest.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/tasks/get_all_pr_commits_task.hpp"
#include "vesk_server_plugins/github/utils/commit.hpp"

namespace vesk_server_plugins::github::helper {

using vesk_core::Json;
namespace commits_task = tasks::get_all_pr_commits_task;

namespace {

std::shared_ptr<spdlog::logger> commits_logger() { return vesk_core::log::get("vesk_server_plugins.github.helper.commits"); }

std::pair<Json, std::vector<std::string>> in_progress(const std::vector<std::string>& repositories,
                                                      std::vector<std::string> errors) {
    return {Json{{"repositories", repositories}, {"total_commits", 0}, {"commits", Json::array()}, {"is_processing", true}},
            std::move(errors)};
}

// The complete answer, the same as the chord's callback makes it, POSTed to the URLs the
// search key collected.
std::pair<Json, std::vector<std::string>> complete(const vesk_core::cache::CacheService& cache, const std::string& digest,
                                                   const std::vector<std::string>& repositories,
                                                   const entities::SearchFilters& filters, bool summarize,
                                                   const Json& records, const std::vector<std::string>& errors) {
    Json pair = commits_task::finish_commit_search(cache, digest, repositories, filters, summarize, records, errors);
    return {std::move(pair[0]), pair[1].get<std::vector<std::string>>()};
}

// The field names the records hold: the chosen fields, else the response_fields as
// given; nothing selects every field.
std::optional<std::vector<std::string>> commit_field_names(const requests::SearchCommitsRequest& request) {
    if (request.fields_ && !request.fields_->empty()) {
        std::vector<std::string> names;
        for (const auto field : *request.fields_) names.emplace_back(handler::model::enum_text(field));
        return names;
    }
    if (request.response_fields && !request.response_fields->empty()) return *request.response_fields;
    return std::nullopt;
}

}  // namespace

std::pair<Json, std::vector<std::string>> search_repository_commits(const auth::AuthenticationScheme& auth_scheme,
                                                                    const vesk_core::cache::CacheService& cache,
                                                                    const vesk_core::ConfigService& config,
                                                                    const requests::SearchCommitsRequest& request) {
    common::validate_optional_callback_urls(request.callback_urls);
    entities::SearchFilters filters;
    filters.author = request.author;
    filters.since_date = convert_to_datetime(request.since);
    filters.until_date = convert_to_datetime(request.until);
    filters.fields_ = commit_field_names(request);
    const bool summarize = request.summarize.value_or(false);

    std::vector<std::string> names;
    std::string listing_stopped;
    if (request.repositories && !request.repositories->empty()) {
        names = *request.repositories;
    } else if (!request.repositories) {
        resolve_repositories(std::nullopt);  // logs that the organisation's are taken
        auto listed = get_organization_repository_names(auth_scheme, http::GithubAddresses::from_config(config),
                                                        constant::DEFAULT_OWNER);
        names = std::move(listed.names);
        listing_stopped = std::move(listed.stopped);
    }
    auto repositories = resolve_repositories(names);
    if (repositories.empty()) throw vesk_core::ValueError("No repositories specified or could be resolved");
    // A name or author that would widen GitHub's search is refused before anything is
    // stored or queued.
    commits_task::check_commit_search_inputs(repositories, request.author);
    // No more repositories than the call's requests could search, the cut named first.
    std::vector<std::string> errors;
    if (auto cut = cut_search_fan_out(repositories, kCommitSearchRequests, listing_stopped); !cut.empty()) {
        errors.push_back(std::move(cut));
    }

    const std::string digest = token_digest(auth_scheme);
    const std::string context_id = vesk_core::crypto::random_uuid();
    commits_task::save_commit_search_credential(cache, config, context_id, auth_scheme);
    if (request.callback_urls && !request.callback_urls->empty()) {
        common::save_callback_urls(cache, github::utils::generate_search_commit_key(digest, repositories, filters),
                                   *request.callback_urls, common::callback_urls_ttl(config));
    }

    const auto [processing, cached] = github::utils::get_all_cached_data(cache, digest, repositories, filters);
    if (processing) return in_progress(repositories, std::move(errors));
    if (cached) return complete(cache, digest, repositories, filters, summarize, *cached, errors);

    const auto app = vesk_core::tasks::TaskRegistry::instance().current_app();
    const Json filters_json = commits_task::filters_to_json(filters);
    if (background_task::is_worker_available(*app)) {
        common::dispatch_with_hand_off(cache, constant::auth_cache_key(context_id), [&] {
            app->send(commits_task::commit_chord_signature(context_id, repositories, filters_json, summarize));
        });
        return in_progress(repositories, std::move(errors));
    }

    Json records = Json::array();
    bool any_processing = false;
    for (const auto& repository : repositories) {
        try {
            auto [repository_processing, repository_cached] = github::utils::get_cached_data(cache, digest, repository, filters);
            if (repository_processing) {
                any_processing = true;
                continue;
            }
            if (!repository_cached) {
                commits_logger()->info("Processing search_commits synchronously");
                app->apply(commits_task::commit_collection_signature(context_id, repository, filters_json));
                repository_cached = github::utils::get_cached_data(cache, digest, repository, filters).second;
            }
            Json list = repository_cached && repository_cached->is_array() ? std::move(*repository_cached) : Json::array();
            for (auto& record : list) records.push_back(std::move(record));
            commits_logger()->info("Retrieved {} commits from {}", list.size(), repository);
        } catch (const std::exception& error) {
            vesk_core::threading::rethrow_server_stop();
            errors.push_back("Error processing repository " + repository + ": " + error.what());
            commits_logger()->error("{}", errors.back());
        }
    }
    if (any_processing) {
        commits_logger()->info("Processing commits - cache miss, processing in progress");
        return in_progress(repositories, std::move(errors));
    }
    commits_logger()->info("Processing commits - returning cached results");
    return complete(cache, digest, repositories, filters, summarize, records, errors);
}

}  // namespace vesk_server_plugins::github::helper
