#include "vesk_server_plugins/github/tasks/get_all_pr_commits_task.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <exception>
#include <set>
#include <stdexcept>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_core/http_client/url_path.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/tasks/executor.hpp"
#include "vesk_core/tasks/task.hpp"
#include "vesk_core/tasks/task_app.hpp"
#include "vesk_core/tasks/task_registry.hpp"
#include "vesk_server_plugins/auth/scheme.hpp"
#include "vesk_server_plugins/common/cache.hpp"
#include "vesk_server_plugins/common/callback.hpp"
#include "vesk_server_plugins/common/sealed_hand_off.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/http/full_name_path.hpp"
#include "vesk_server_plugins/github/http/rest_call.hpp"
#include "vesk_server_plugins/github/http/token_digest.hpp"
#include "vesk_server_plugins/github/utils/commit.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

using handler::model::DateTime;

namespace {

constexpr std::int64_t kRestPageSize = 100;
// GitHub's search answers at most the first 1000 hits.
constexpr std::int64_t kSearchHitLimit = 1000;

spdlog::logger& commit_task_log() {
    static const auto logger = vesk_core::log::get("github.tasks.get_all_pr_commits_task");
    return *logger;
}

spdlog::logger& field_warning_log() { return vesk_core::log::root(); }

std::string date_text(const DateTime& value) {
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", value.year, value.month, value.day);
    return out;
}

// A level of the raw form: a missing level reads as {}, one that is present but no
// object cannot be read.
const Json& level(const Json& parent, const char* key) {
    static const Json empty = Json::object();
    if (!parent.is_object()) throw std::invalid_argument("'" + std::string(key) + "' is read from a value that is no object");
    const auto it = parent.find(key);
    if (it == parent.end()) return empty;
    if (!it->is_object()) throw std::invalid_argument("'" + std::string(key) + "' is no object");
    return *it;
}

Json member(const Json& parent, const char* key) {
    if (!parent.is_object()) throw std::invalid_argument("'" + std::string(key) + "' is read from a value that is no object");
    const auto it = parent.find(key);
    return it == parent.end() ? Json(nullptr) : *it;
}

Json extract_field(std::string_view name, const Json& raw, const std::string& repository, bool& known) {
    known = true;
    if (name == "sha") return member(raw, "sha");
    if (name == "message") return member(level(raw, "commit"), "message");
    if (name == "author_name") return member(level(level(raw, "commit"), "author"), "name");
    if (name == "author_email") return member(level(level(raw, "commit"), "author"), "email");
    if (name == "author_date") return member(level(level(raw, "commit"), "author"), "date");
    if (name == "html_url" || name == "url") return member(raw, "html_url");
    if (name == "repository") return repository;
    known = false;
    return nullptr;
}

bool text_member_equals(const Json& object, const char* key, const std::string& expected) {
    if (!object.is_object()) return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == expected;
}

std::string repo_path(const std::string& repository) {
    const auto slash = repository.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == repository.size()) {
        throw vesk_core::ValueError("repository must be owner/name: " + repository);
    }
    return http::full_name_path(repository);
}

std::string pull_path(const std::string& repository_path, std::int64_t number) {
    return repository_path + "/pulls/" + vesk_core::http_client::path_segment("number", std::to_string(number));
}

// Every element of a paged REST list, page after page of 100 until a short page, `limit`
// elements or `max_pages` pages (past which the list is GitHub's fault, 502).
template <class Visit>
void walk_pages(const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses,
                const std::string& path, Json params, const char* items_member, std::int64_t limit,
                std::size_t max_pages, Visit visit) {
    std::int64_t seen = 0;
    vesk_core::http_client::PageWalk walk("GitHub", max_pages);
    for (std::int64_t page = 1;; ++page) {
        if (page > 1) walk.advance(std::to_string(page));
        params["per_page"] = kRestPageSize;
        params["page"] = page;
        const auto answer = http::send_request_to_github(auth_scheme, path, params, nullptr, addresses);
        const Json* items = &answer.data;
        if (items_member != nullptr) {
            const auto it = answer.data.find(items_member);
            if (it == answer.data.end() || !it->is_array()) throw std::runtime_error("GitHub's answer holds no list");
            items = &*it;
        }
        if (!items->is_array()) throw std::runtime_error("GitHub's answer holds no list");
        for (const Json& item : *items) visit(item);
        seen += static_cast<std::int64_t>(items->size());
        if (static_cast<std::int64_t>(items->size()) < kRestPageSize || seen >= limit) return;
    }
}

// The record selection of an answer: the asked fields (FIELDS when none), then the
// three members every stored record carries, in the order the walk sets them.
std::vector<std::string> answer_selection(const SearchFilters& filters) {
    std::vector<std::string> selection;
    if (filters.fields_ && !filters.fields_->empty()) {
        selection = *filters.fields_;
    } else {
        selection.assign(FIELDS.begin(), FIELDS.end());
    }
    for (const char* always : {"pr_number", "pr_state", "repository"}) {
        if (std::find(selection.begin(), selection.end(), always) == selection.end()) selection.emplace_back(always);
    }
    return selection;
}

// A name asked twice keeps its first place.
Json select_fields(const Json& record, const std::vector<std::string>& selection) {
    if (!record.is_object()) return record;
    Json out = Json::object();
    for (const auto& name : selection) {
        if (const auto it = record.find(name); it != record.end()) out[name] = *it;
    }
    return out;
}

class RepositoryWalk {
public:
    RepositoryWalk(const auth::AuthenticationScheme& auth_scheme, http::GithubAddresses addresses,
                   entities::CommitSearchContext& context)
        : auth_scheme_(auth_scheme), addresses_(std::move(addresses)), context_(context) {}

    void run(const std::string& query) {
        const std::string path = repo_path(context_.repository);
        http::send_request_to_github(auth_scheme_, path, Json::object(), nullptr, addresses_);
        commit_task_log().info("Searching for all PRs in {} with query: {}", context_.repository, query);
        walk_pages(auth_scheme_, addresses_, "search/issues", Json{{"q", query}}, "items", kSearchHitLimit,
                   vesk_core::http_client::kDefaultMaxPages, [&](const Json& hit) {
                       commit_task_log().debug("[{}|{}] Processing PR #{}", pr_count_, commit_count_,
                                               hit.value("number", Json(nullptr)).dump());
                       ++pr_count_;
                       process_single_pr(path, hit);
                   });
        commit_task_log().info("Processed {} PRs with {} commits in {}", pr_count_, commit_count_, context_.repository);
    }

private:
    void process_single_pr(const std::string& path, const Json& hit) {
        std::int64_t number = 0;
        std::string state;
        try {
            number = hit.at("number").get<std::int64_t>();
            state = hit.value("state", std::string());
            commit_task_log().debug("Processing {} PR #{} in {}", state, number, context_.repository);
            http::send_request_to_github(auth_scheme_, pull_path(path, number), Json::object(), nullptr, addresses_);
        } catch (const std::exception& error) {
            commit_task_log().error("Error processing PR: {}", error.what());
            return;
        }
        try {
            walk_pages(auth_scheme_, addresses_, pull_path(path, number) + "/commits", Json::object(), nullptr,
                       std::numeric_limits<std::int64_t>::max(), constant::MAX_PULL_REQUEST_COMMIT_PAGES,
                       [&](const Json& commit) { take_commit(commit, number, state); });
        } catch (const std::exception& error) {
            commit_task_log().error("Error getting commits from PR #{}: {}", number, error.what());
        }
    }

    void take_commit(const Json& raw, std::int64_t number, const std::string& state) {
        const auto& author = context_.filters.author;
        if (author && !author->empty() && !is_author_match(raw, *author)) return;
        const Json sha = raw.is_object() ? raw.value("sha", Json(nullptr)) : Json(nullptr);
        const std::string sha_key = sha.is_string() ? sha.get<std::string>() : sha.dump();
        if (context_.commit_sha_set.contains(sha_key)) return;
        // Whole records: the answer selects the search's fields.
        Json record = extract_commit_data(raw, context_.repository);
        record["pr_number"] = number;
        record["pr_state"] = state;
        record["repository"] = context_.repository;
        context_.processed_commits.push_back(std::move(record));
        context_.commit_sha_set.insert(sha_key);
        ++commit_count_;
    }

    const auth::AuthenticationScheme& auth_scheme_;
    http::GithubAddresses addresses_;
    entities::CommitSearchContext& context_;
    std::int64_t pr_count_ = 0;
    std::int64_t commit_count_ = 0;
};

std::vector<std::string> text_list(const Json& value) {
    std::vector<std::string> out;
    if (!value.is_array()) throw vesk_core::ValueError("resolved_repos must be a list of texts");
    for (const Json& item : value) {
        if (!item.is_string()) throw vesk_core::ValueError("resolved_repos must be a list of texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

struct GatheredCommits {
    Json records = Json::array();
    std::vector<std::string> errors;
    std::size_t in_progress = 0;
};

GatheredCommits gather(const vesk_core::cache::CacheService& cache, const std::string& token_digest,
                       const std::vector<std::string>& resolved_repos, const SearchFilters& filters) {
    GatheredCommits gathered;
    for (const auto& repository : resolved_repos) {
        auto [processing, data] = utils::get_cached_data(cache, token_digest, repository, filters);
        if (processing) ++gathered.in_progress;
        if (!data) {
            gathered.errors.push_back("No cached commits for " + repository);
            continue;
        }
        if (data->is_array()) {
            for (auto& record : *data) gathered.records.push_back(std::move(record));
        }
    }
    return gathered;
}

// POSTs `answer` as {"data": [answer, errors]} to the URLs waiting under the search's key
// and returns that array.
Json deliver_answer(const vesk_core::cache::CacheService& cache, const std::string& token_digest,
                    const std::vector<std::string>& resolved_repos, const SearchFilters& filters,
                    std::pair<Json, std::vector<std::string>> answer, common::CallbackOptions options = {}) {
    const auto send = common::with_callbacks(
        [&]() -> std::pair<Json, std::vector<std::string>> {
            auto urls = take_callback_urls(cache, utils::generate_search_commit_key(token_digest, resolved_repos, filters));
            return {Json::array({std::move(answer.first), std::move(answer.second)}), std::move(urls)};
        },
        options);
    return send();
}

// The hand-off lives 300 s: retries spaced by the queue's usual minutes would find it
// gone, so a failed collection is tried again after a short pause.
constexpr auto kCollectionRetryDelay = std::chrono::seconds(2);

}  // namespace

std::string_view to_string(CommitFields field) noexcept { return FIELDS[static_cast<std::size_t>(field)]; }

CommitFields commit_field_from(std::string_view text) {
    for (std::size_t i = 0; i < FIELDS.size(); ++i) {
        if (FIELDS[i] == text) return static_cast<CommitFields>(i);
    }
    throw vesk_core::ValueError("'" + std::string(text) + "' is not a valid CommitFields");
}

void check_search_text(std::string_view field_name, std::string_view text) {
    for (const unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'') {
            throw vesk_core::ValueError(std::string(field_name) +
                                        " must not hold whitespace, quotes or control characters");
        }
    }
}

void check_commit_search_inputs(const std::vector<std::string>& repositories, const std::optional<std::string>& author) {
    for (const auto& repository : repositories) check_search_text("repositories", repository);
    if (author) check_search_text("author", *author);
}

std::string build_pr_search_query(const std::string& repository, const std::optional<std::string>& author,
                                  const std::optional<DateTime>& since_date, const std::optional<DateTime>& until_date) {
    // A guard behind the routes' own check: a blank or quote would widen the search.
    check_search_text("repository", repository);
    if (author) check_search_text("author", *author);
    std::string query = "repo:" + repository + " is:pr";
    if (author && !author->empty()) query += " author:" + *author;
    if (since_date && until_date) {
        query += " created:" + date_text(*since_date) + ".." + date_text(*until_date);
    } else if (since_date) {
        query += " created:>=" + date_text(*since_date);
    } else if (until_date) {
        query += " created:<=" + date_text(*until_date);
    }
    return query;
}

Json extract_commit_data(const Json& commit_raw, const std::string& repository,
                         const std::optional<std::vector<std::string>>& fields) {
    std::vector<std::string> names;
    if (fields && !fields->empty()) {
        names = *fields;
    } else {
        names.assign(FIELDS.begin(), FIELDS.end());
    }
    Json record = Json::object();
    for (const auto& name : names) {
        try {
            bool known = false;
            Json value = extract_field(name, commit_raw, repository, known);
            if (!known || value.is_null() || record.contains(name)) continue;
            record[name] = std::move(value);
        } catch (const std::exception& error) {
            field_warning_log().warn("Could not extract field {}: {}", name, error.what());
        }
    }
    // "url" is extractable but outside FIELDS: whole records carry it too.
    if ((!fields || fields->empty()) && commit_raw.is_object()) {
        if (const auto it = commit_raw.find("html_url"); it != commit_raw.end() && !it->is_null()) record["url"] = *it;
    }
    return record;
}

bool is_author_match(const Json& commit_raw, const std::string& author) {
    if (!commit_raw.is_object()) return false;
    if (const auto account = commit_raw.find("author"); account != commit_raw.end() && account->is_object() &&
                                                         !account->empty() &&
                                                         text_member_equals(*account, "login", author)) {
        return true;
    }
    const auto details = commit_raw.find("commit");
    if (details == commit_raw.end() || !details->is_object() || details->empty()) return false;
    const auto git_author = details->find("author");
    return git_author != details->end() && git_author->is_object() && text_member_equals(*git_author, "name", author);
}

Json filters_to_json(const SearchFilters& filters) {
    return Json{{"author", filters.author ? Json(*filters.author) : Json(nullptr)},
                {"since_date", filters.since_date ? Json(filters.since_date->to_string()) : Json(nullptr)},
                {"until_date", filters.until_date ? Json(filters.until_date->to_string()) : Json(nullptr)},
                {"fields", filters.fields_ ? Json(*filters.fields_) : Json(nullptr)}};
}

SearchFilters filters_from_json(const Json& filters) {
    if (!filters.is_object()) throw vesk_core::ValueError("filters must be a mapping");
    for (const auto& [key, value] : filters.items()) {
        if (key != "author" && key != "since_date" && key != "until_date" && key != "fields") {
            throw vesk_core::ValueError("filters holds an unknown member: " + key);
        }
    }
    try {
        return handler::model::parse<SearchFilters>(filters, Json::array({"filters"}));
    } catch (const vesk_core::RequestValidationError& error) {
        throw vesk_core::ValueError("filters do not validate: " + error.errors().dump());
    }
}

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

vesk_core::tasks::Signature chord_result_signature(const std::vector<std::string>& resolved_repos, const Json& filters,
                                                   bool summarize) {
    return vesk_core::tasks::signature(std::string(HANDLE_CHORD_RESULT_TASK),
                                       Json::array({resolved_repos, filters, summarize, CALLBACK_TIMEOUT_SECONDS}));
}

std::pair<Json, std::vector<std::string>> commit_search_answer(const std::vector<std::string>& resolved_repos,
                                                               const Json& records,
                                                               const std::vector<std::string>& errors, bool summarize,
                                                               const SearchFilters& filters) {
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
    return deliver_answer(cache, token_digest, resolved_repos, filters,
                          commit_search_answer(resolved_repos, records, errors, summarize, filters), options);
}

std::pair<Json, std::vector<std::string>> gather_commit_answer(const vesk_core::cache::CacheService& cache,
                                                               const std::string& token_digest,
                                                               const std::vector<std::string>& resolved_repos,
                                                               const SearchFilters& filters, bool summarize) {
    const auto gathered = gather(cache, token_digest, resolved_repos, filters);
    return commit_search_answer(resolved_repos, gathered.records, gathered.errors, summarize, filters);
}

std::pair<Json, std::vector<std::string>> failed_commit_answer(const std::vector<std::string>& resolved_repos,
                                                               const std::string& error) {
    return utils::get_wrapped_result(resolved_repos, Json::array(), {error}, false);
}

std::vector<std::string> take_callback_urls(const vesk_core::cache::CacheService& cache, const std::string& search_key) {
    try {
        const auto stored = cache.take(common::generate_callback_cache_key(search_key));
        if (!stored || stored->empty()) return {};
        return common::parse_callback_urls(*stored);
    } catch (const std::exception& error) {
        commit_task_log().error("Failed to retrieve callback URLs from cache: {}", error.what());
        return {};
    }
}

Json get_all_pr_commits_task(vesk_core::tasks::Task& task, const Json& arguments) {
    const std::string context_id = arguments.at("context_id").get<std::string>();
    const std::string repository = arguments.at("repository").get<std::string>();
    entities::CommitSearchContext context{repository, filters_from_json(arguments.at("filters")), {}, {}, false};
    const auto& cache = *task.app().cache_service();
    const auto& config = *task.app().config_service();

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
        RepositoryWalk walk(*scheme, http::GithubAddresses::from_config(config), context);
        walk.run(query);
        cache.set(*entry_key, common::serialize_cache_data(Json(context.processed_commits)),
                  constant::GITHUB_PR_COMMITS_CACHE_TTL);
        return digest;
    } catch (...) {
        const auto error = std::current_exception();
        if (entry_key) {
            try {
                cache.delete_key(*entry_key);
            } catch (const std::exception& failure) {
                commit_task_log().error("Could not remove the entry of {}: {}", repository, failure.what());
            }
        }
        commit_task_log().error("Error processing PR commits from {}: {}", repository,
                                vesk_core::tasks::describe_exception(error));
        task.retry(error);
    }
}

Json handle_chord_result(vesk_core::tasks::Task& task, const Json& arguments) {
    const auto resolved_repos = text_list(arguments.at("resolved_repos"));
    const SearchFilters filters = filters_from_json(arguments.at("filters"));
    const bool summarize = arguments.at("summarize").get<bool>();
    std::optional<std::chrono::milliseconds> callback_timeout;
    if (const auto timeout = arguments.find("__timeout__"); timeout != arguments.end() && timeout->is_number()) {
        callback_timeout = std::chrono::milliseconds(static_cast<std::int64_t>(timeout->get<double>() * 1000));
    }
    commit_task_log().info("Chord completed successfully for {} repositories", resolved_repos.size());
    const auto& cache = *task.app().cache_service();

    // Every member answered the digest of the token it ran with.
    std::string digest;
    for (const Json& member : arguments.at("result")) {
        if (member.is_string()) digest = member.get<std::string>();
    }
    if (digest.empty()) throw std::runtime_error("The chord's members named no credential");

    const auto gathered = gather(cache, digest, resolved_repos, filters);
    // Before the URLs are taken: they wait for the answer of the run that is in progress.
    if (!resolved_repos.empty() && gathered.in_progress == resolved_repos.size()) {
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
    try {
        digest = http::token_digest(load_commit_search_token(*app.cache_service(), *app.config_service(), context_id));
    } catch (const std::exception& error) {
        commit_task_log().error("The commit search {} has no readable credential: {}", context_id, error.what());
    }
    std::vector<vesk_core::tasks::Signature> header;
    header.reserve(resolved_repos.size());
    for (const auto& repository : resolved_repos) header.push_back(commit_collection_signature(context_id, repository, filters));
    app.chord(header, chord_result_signature(resolved_repos, filters, summarize),
              vesk_core::tasks::signature(std::string(COMMIT_SEARCH_FAILED_TASK),
                                          Json::array({resolved_repos, filters, summarize, digest})));
    return nullptr;
}

Json commit_search_failed(vesk_core::tasks::Task& task, const Json& arguments) {
    const auto resolved_repos = text_list(arguments.at("resolved_repos"));
    const SearchFilters filters = filters_from_json(arguments.at("filters"));
    const Json& failure = arguments.at("failure");
    const std::string error = failure.is_object() && failure.contains("error") && failure.at("error").is_string()
                                  ? failure.at("error").get<std::string>()
                                  : std::string("The commit search failed");
    const Json& digest = arguments.at("token_digest");
    commit_task_log().error("Commit search over {} repositories failed: {}", resolved_repos.size(), error);
    if (!digest.is_string()) return nullptr;
    return deliver_answer(*task.app().cache_service(), digest.get<std::string>(), resolved_repos, filters,
                          failed_commit_answer(resolved_repos, error));
}

namespace {

const vesk_core::tasks::TaskRegistrar commit_collection_registrar{
    {.name = std::string(GET_ALL_PR_COMMITS_TASK),
     .parameters = {"context_id", "repository", "filters"},
     .options = {.max_retries = 3, .default_retry_delay = kCollectionRetryDelay},
     .body = &get_all_pr_commits_task}};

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

const vesk_core::tasks::TaskRegistrar commit_failure_registrar{
    {.name = std::string(COMMIT_SEARCH_FAILED_TASK),
     .parameters = {"failure", "resolved_repos", "filters", "summarize", "token_digest"},
     .options = {.max_retries = 0},
     .body = &commit_search_failed}};

}  // namespace

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
