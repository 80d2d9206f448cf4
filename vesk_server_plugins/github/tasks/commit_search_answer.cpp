/*
 * Builds the (result, errors) pair of a commit search and sends it to the callback URLs waiting
 * for it. Records come from the caller or, through gather_commit_records, from one cache entry per
 * repository; both ways lead through commit_search_answer, which narrows each record before the
 * wrapper makes the result. deliver_commit_answer then takes the URLs and returns the pair as an
 * array. Taking uses the URLs up, so delivery belongs at the end, once the answer is final.
 */
#include "vesk_server_plugins/github/tasks/commit_search_answer.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/common/callback.hpp"
#include "vesk_server_plugins/github/tasks/commit_fields.hpp"
#include "vesk_server_plugins/github/tasks/commit_task_log.hpp"
#include "vesk_server_plugins/github/utils/commit.hpp"

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

namespace {

// The record selection of an answer: the asked fields (FIELDS when none), then the
// three members every stored record carries, in the order the walk sets them.
std::vector<std::string> answer_selection(const SearchFilters& filters) {
    std::vector<std::string> selection;
    if (filters.fields_ && !filters.fields_->empty()) {
        selection = *filters.fields_;
    } else {
        selection.assign(FIELDS.begin(), FIELDS.end());
    }
    // Asked fields keep their place and only missing ones are appended: ["sha", "repository"]
    // becomes ["sha", "repository", "pr_number", "pr_state"].
    for (const char* always : {"pr_number", "pr_state", "repository"}) {
        if (std::find(selection.begin(), selection.end(), always) == selection.end()) selection.emplace_back(always);
    }
    return selection;
}

// A name asked twice keeps its first place.
Json select_fields(const Json& record, const std::vector<std::string>& selection) {
    // A record that is no object passes through unchanged.
    if (!record.is_object()) return record;
    Json out = Json::object();
    for (const auto& name : selection) {
        // A selected name the record lacks is left out, not set to null.
        if (const auto it = record.find(name); it != record.end()) out[name] = *it;
    }
    return out;
}

}  // namespace

GatheredCommits gather_commit_records(const vesk_core::cache::CacheService& cache, const std::string& token_digest,
                                      const std::vector<std::string>& resolved_repos, const SearchFilters& filters) {
    GatheredCommits gathered;
    for (const auto& repository : resolved_repos) {
        auto [processing, data] = utils::get_cached_data(cache, token_digest, repository, filters);
        // Counted from its own flag, apart from the data: an entry in progress without data raises
        // this count and adds an error as well.
        if (processing) ++gathered.in_progress;
        if (!data) {
            gathered.errors.push_back("No cached commits for " + repository);
            continue;
        }
        // Repositories are read in the given order and their records appended to one flat list, so
        // the records of one repository stay together.
        if (data->is_array()) {
            for (auto& record : *data) gathered.records.push_back(std::move(record));
        }
    }
    return gathered;
}

Json deliver_commit_answer(const vesk_core::cache::CacheService& cache, const std::string& token_digest,
                           const std::vector<std::string>& resolved_repos, const SearchFilters& filters,
                           std::pair<Json, std::vector<std::string>> answer, common::CallbackOptions options) {
    // The lambda borrows this function's parameters and moves out of `answer`, so it must run only
    // once and before the function returns, as the call below does.
    const auto send = common::with_callbacks(
        [&]() -> std::pair<Json, std::vector<std::string>> {
            // The key is made from the token digest, the repositories and the filters, so these
            // must be the values the URLs were stored under.
            auto urls = take_callback_urls(cache, utils::generate_search_commit_key(token_digest, resolved_repos, filters));
            return {Json::array({std::move(answer.first), std::move(answer.second)}), std::move(urls)};
        },
        options);
    return send();
}

std::pair<Json, std::vector<std::string>> commit_search_answer(const std::vector<std::string>& resolved_repos,
                                                               const Json& records,
                                                               const std::vector<std::string>& errors, bool summarize,
                                                               const SearchFilters& filters) {
    // Refused up front because looping over a JSON object would visit its member values as if they
    // were records.
    if (!records.is_array()) throw std::invalid_argument("the commits of a search must be a list");
    const auto selection = answer_selection(filters);
    Json selected = Json::array();
    for (const Json& record : records) selected.push_back(select_fields(record, selection));
    return utils::get_wrapped_result(resolved_repos, selected, errors, summarize);
}

Json finish_commit_search(const vesk_core::cache::CacheService& cache, const std::string& token_digest,
                          const std::vector<std::string>& resolved_repos, const SearchFilters& filters, bool summarize,
                          const Json& records, const std::vector<std::string>& errors,
                          std::optional<std::chrono::milliseconds> callback_timeout) {
    common::CallbackOptions options;
    if (callback_timeout) options.timeout = *callback_timeout;
    // The answer is built before the call starts, so if building throws, the callback URLs have
    // not yet been taken from the cache.
    return deliver_commit_answer(cache, token_digest, resolved_repos, filters,
                                 commit_search_answer(resolved_repos, records, errors, summarize, filters), options);
}

// Reads and builds only, leaving the callback URLs alone. The in_progress count is dropped here; a
// caller that must tell pending entries from absent ones needs gather_commit_records itself.
std::pair<Json, std::vector<std::string>> gather_commit_answer(const vesk_core::cache::CacheService& cache,
                                                               const std::string& token_digest,
                                                               const std::vector<std::string>& resolved_repos,
                                                               const SearchFilters& filters, bool summarize) {
    const auto gathered = gather_commit_records(cache, token_digest, resolved_repos, filters);
    return commit_search_answer(resolved_repos, gathered.records, gathered.errors, summarize, filters);
}

// The repositories are still passed on, so the failure goes through the same wrapper as a normal
// answer; with no records there is nothing to summarise.
std::pair<Json, std::vector<std::string>> failed_commit_answer(const std::vector<std::string>& resolved_repos,
                                                               const std::string& error) {
    return utils::get_wrapped_result(resolved_repos, Json::array(), {error}, false);
}

std::vector<std::string> take_callback_urls(const vesk_core::cache::CacheService& cache, const std::string& search_key) {
    try {
        const auto stored = cache.take(common::generate_callback_cache_key(search_key));
        // Empty stored text means no URLs and never reaches the parser.
        if (!stored || stored->empty()) return {};
        return common::parse_callback_urls(*stored);
    } catch (const std::exception& error) {
        // A failed read or unreadable text costs the callbacks, not the answer: the empty list
        // lets deliver_commit_answer carry on. URLs already taken are not put back.
        commit_task_log().error("Failed to retrieve callback URLs from cache: {}", vesk_core::log::log_text_of(error));
        return {};
    }
}

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
