/*
 * Runs a commit search as a chord of queued tasks that share their results through the cache. The
 * chord task builds one collection per repository and names a callback and an error hook. Each
 * collection opens the sealed credential, walks GitHub on a cache miss, stores the records and
 * returns the token's digest. The callback uses that digest to read the entries back and finish
 * the search, while the hook uses a digest bound to it beforehand. The credential must be saved
 * before the tasks run, and the repositories and filters must reach each step unchanged, since
 * they decide which entries are found.
 */
#include "vesk_server_plugins/github/tasks/get_all_pr_commits_task.hpp"

#include <exception>
#include <stdexcept>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/tasks/executor.hpp"
#include "vesk_core/tasks/task.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_server_plugins/auth/scheme.hpp"
#include "vesk_server_plugins/common/cache.hpp"
#include "vesk_server_plugins/common/sealed_hand_off.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/http/token_digest.hpp"
#include "vesk_server_plugins/github/tasks/commit_task_log.hpp"
#include "vesk_server_plugins/github/tasks/pull_request_commit_walk.hpp"
#include "vesk_server_plugins/github/utils/commit.hpp"

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

namespace {

// An empty array gives an empty list. Order and duplicates are kept, and one item of another kind
// refuses the whole list.
std::vector<std::string> text_list(const Json& value) {
    std::vector<std::string> out;
    if (!value.is_array()) throw vesk_core::ValueError("resolved_repos must be a list of texts");
    for (const Json& item : value) {
        if (!item.is_string()) throw vesk_core::ValueError("resolved_repos must be a list of texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

// The hand-off lives 300 s: retries spaced by the queue's usual minutes would find it
// gone, so a failed collection is tried again after a short pause.
constexpr auto kCollectionRetryDelay = std::chrono::seconds(2);

}  // namespace

// The readers in this file use the same key function and label; changing either here alone would
// leave them unable to open the entry.
void save_commit_search_credential(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                                   const std::string& context_id, const auth::AuthenticationScheme& auth_scheme) {
    common::save_sealed_hand_off(cache, config, constant::auth_cache_key(context_id), auth_scheme.to_json(),
                                 std::chrono::seconds(constant::AUTH_CACHE_TTL), COMMIT_HAND_OFF_KEY_LABEL);
}

std::string load_commit_search_token(const vesk_core::cache::CacheService& cache, const vesk_core::ConfigService& config,
                                     const std::string& context_id) {
    const std::string opened =
        common::load_sealed_hand_off(cache, config, constant::auth_cache_key(context_id), COMMIT_HAND_OFF_KEY_LABEL);
    return auth::AuthenticationScheme::from_json(opened)->get_token();
}

// Arguments are bound by position here and read by name in the task, so this order must stay that
// of the registered parameters.
vesk_core::tasks::Signature commit_collection_signature(const std::string& context_id, const std::string& repository,
                                                        const Json& filters) {
    return vesk_core::tasks::signature(std::string(GET_ALL_PR_COMMITS_TASK), Json::array({context_id, repository, filters}));
}

vesk_core::tasks::Signature commit_chord_signature(const std::string& context_id,
                                                   const std::vector<std::string>& resolved_repos, const Json& filters,
                                                   bool summarize) {
    return vesk_core::tasks::signature(std::string(GET_ALL_PR_COMMITS_TASK_CHORD),
                                       Json::array({context_id, resolved_repos, filters, summarize}));
}

// The bound values start at the second registered parameter, because the members' answers take the
// first place as "result".
vesk_core::tasks::Signature chord_result_signature(const std::vector<std::string>& resolved_repos, const Json& filters,
                                                   bool summarize) {
    return vesk_core::tasks::signature(std::string(HANDLE_CHORD_RESULT_TASK),
                                       Json::array({resolved_repos, filters, summarize, CALLBACK_TIMEOUT_SECONDS}));
}

// Returns the digest on a cache hit and after a fresh walk alike, because the chord's callback
// learns of the token only through this value.
Json get_all_pr_commits_task(vesk_core::tasks::Task& task, const Json& arguments) {
    const std::string context_id = arguments.at("context_id").get<std::string>();
    const std::string repository = arguments.at("repository").get<std::string>();
    entities::CommitSearchContext context{repository, filters_from_json(arguments.at("filters")), {}, {}, false};
    const auto& cache = *task.app().cache_service();
    const auto& config = *task.app().config_service();

    // Stays empty until the cache check has missed, so a failure to open the credential or to read
    // the cache deletes nothing.
    std::optional<std::string> entry_key;
    try {
        // The keys carry the token's digest: the hand-off comes before the cache check.
        const auto scheme = auth::AuthenticationScheme::from_json(common::load_sealed_hand_off(
            cache, config, constant::auth_cache_key(context_id), COMMIT_HAND_OFF_KEY_LABEL));
        const std::string digest = http::token_digest(*scheme);
        if (const auto [processing, data] = utils::get_cached_data(cache, digest, repository, context.filters); data) {
            commit_task_log().info("Cache hit in task for {} - skipping processing", repository);
            return digest;
        }
        entry_key = context.cache_key(digest);
        const std::string query =
            build_pr_search_query(repository, context.filters.author, context.filters.since_date, context.filters.until_date);
        // Fills the context's processed_commits. The entry is written only after the whole walk
        // has succeeded, so this task stores no partial list.
        collect_pull_request_commits(*scheme, http::GithubAddresses::from_config(config), context, query);
        cache.set(*entry_key, common::serialize_cache_data(Json(context.processed_commits)),
                  constant::GITHUB_PR_COMMITS_CACHE_TTL);
        return digest;
    } catch (...) {
        const auto error = std::current_exception();
        if (entry_key) {
            // A failed removal is only logged, so that the collection's own error still reaches
            // the retry.
            try {
                cache.delete_key(*entry_key);
            } catch (const std::exception& failure) {
                commit_task_log().error("Could not remove the entry of {}: {}", repository, vesk_core::log::log_text_of(failure));
            }
        }
        commit_task_log().error("Error processing PR commits from {}: {}", repository,
                                vesk_core::tasks::describe_exception(error));
        // No return follows, so the retry has to leave by throwing.
        task.retry(error);
    }
}

Json handle_chord_result(vesk_core::tasks::Task& task, const Json& arguments) {
    const auto resolved_repos = text_list(arguments.at("resolved_repos"));
    const SearchFilters filters = filters_from_json(arguments.at("filters"));
    const bool summarize = arguments.at("summarize").get<bool>();
    std::optional<std::chrono::milliseconds> callback_timeout;
    // Seconds become whole milliseconds: 5 gives 5000 and 0.25 gives 250. Null or a value of
    // another kind leaves the timeout unset.
    if (const auto timeout = arguments.find("__timeout__"); timeout != arguments.end() && timeout->is_number()) {
        callback_timeout = std::chrono::milliseconds(static_cast<std::int64_t>(timeout->get<double>() * 1000));
    }
    commit_task_log().info("Chord completed successfully for {} repositories", resolved_repos.size());
    const auto& cache = *task.app().cache_service();

    // Every member answered the digest of the token it ran with.
    std::string digest;
    // Answers that are not texts are skipped and the last text wins; the members were all started
    // with one context id.
    for (const Json& member : arguments.at("result")) {
        if (member.is_string()) digest = member.get<std::string>();
    }
    // Without a digest neither the entries nor the callback list can be found. An empty list of
    // answers ends here too.
    if (digest.empty()) throw std::runtime_error("The chord's members named no credential");

    const auto gathered = gather_commit_records(cache, digest, resolved_repos, filters);
    // Before the URLs are taken: they wait for the answer of the run that is in progress.
    if (!resolved_repos.empty() && gathered.in_progress == resolved_repos.size()) {
        // Reached only when every repository is still in progress: 3 of 3 throws, while 2 of 3
        // goes on with what is there. The check for an empty list keeps 0 of 0 from counting as
        // all.
        throw std::runtime_error("Processing in progress");
    }
    return finish_commit_search(cache, digest, resolved_repos, filters, summarize, gathered.records, gathered.errors,
                                callback_timeout);
}

Json get_all_pr_commits_task_chord(vesk_core::tasks::Task& task, const Json& arguments) {
    const std::string context_id = arguments.at("context_id").get<std::string>();
    const auto resolved_repos = text_list(arguments.at("resolved_repos"));
    const Json& filters = arguments.at("filters");
    const bool summarize = arguments.at("summarize").get<bool>();
    auto& app = task.app();

    // The error hook finds the callback list by the token's digest; the hand-off may be
    // gone by the time a member has used up its retries.
    Json digest = nullptr;
    // An unreadable credential does not stop the chord. The digest then stays null, and the error
    // hook can only log the failure.
    try {
        digest = http::token_digest(load_commit_search_token(*app.cache_service(), *app.config_service(), context_id));
    } catch (const std::exception& error) {
        commit_task_log().error("The commit search {} has no readable credential: {}", context_id, vesk_core::log::log_text_of(error));
    }
    std::vector<vesk_core::tasks::Signature> header;
    header.reserve(resolved_repos.size());
    // One member per repository, in list order. The filters travel in their JSON form and are
    // parsed by the tasks that use them.
    for (const auto& repository : resolved_repos) header.push_back(commit_collection_signature(context_id, repository, filters));
    app.chord(header, chord_result_signature(resolved_repos, filters, summarize),
              vesk_core::tasks::signature(std::string(COMMIT_SEARCH_FAILED_TASK),
                                          Json::array({resolved_repos, filters, summarize, digest})));
    // The answer goes out through the callback or the error hook, so this task has no result of
    // its own.
    return nullptr;
}

Json commit_search_failed(vesk_core::tasks::Task& task, const Json& arguments) {
    const auto resolved_repos = text_list(arguments.at("resolved_repos"));
    const SearchFilters filters = filters_from_json(arguments.at("filters"));
    const Json& failure = arguments.at("failure");
    // Takes the failure's own text when there is one and a general text otherwise, so the
    // delivered answer still carries a reason.
    const std::string error = failure.is_object() && failure.contains("error") && failure.at("error").is_string()
                                  ? failure.at("error").get<std::string>()
                                  : std::string("The commit search failed");
    const Json& digest = arguments.at("token_digest");
    commit_task_log().error("Commit search over {} repositories failed: {}", resolved_repos.size(), error);
    // The chord task binds null when it could not read the credential. The callback list cannot be
    // looked up then, so nothing is posted.
    if (!digest.is_string()) return nullptr;
    return deliver_commit_answer(*task.app().cache_service(), digest.get<std::string>(), resolved_repos, filters,
                                 failed_commit_answer(resolved_repos, error));
}

namespace {

// Registration happens when this object is constructed at program load. The name must equal the
// one the signature uses.
const vesk_core::tasks::TaskRegistrar commit_collection_registrar{
    {.name = std::string(GET_ALL_PR_COMMITS_TASK),
     .parameters = {"context_id", "repository", "filters"},
     .options = {.max_retries = 3, .default_retry_delay = kCollectionRetryDelay},
     .body = &get_all_pr_commits_task}};

// The default for "__timeout__" covers a callback that was bound without one.
const vesk_core::tasks::TaskRegistrar chord_result_registrar{
    {.name = std::string(HANDLE_CHORD_RESULT_TASK),
     .parameters = {"result", "resolved_repos", "filters", "summarize", {"__timeout__", CALLBACK_TIMEOUT_SECONDS}},
     .options = {.max_retries = 3},
     .body = &handle_chord_result}};

const vesk_core::tasks::TaskRegistrar commit_chord_registrar{
    {.name = std::string(GET_ALL_PR_COMMITS_TASK_CHORD),
     .parameters = {"context_id", "resolved_repos", "filters", "summarize"},
     .options = {.max_retries = 3},
     .body = &get_all_pr_commits_task_chord}};

// "failure" comes first for the same reason as "result" above: the bound values follow it.
const vesk_core::tasks::TaskRegistrar commit_failure_registrar{
    {.name = std::string(COMMIT_SEARCH_FAILED_TASK),
     .parameters = {"failure", "resolved_repos", "filters", "summarize", "token_digest"},
     .options = {.max_retries = 0},
     .body = &commit_search_failed}};

}  // namespace

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
