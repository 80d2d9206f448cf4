/*
 * Finds a repository's pull requests through GitHub's issue search and gathers their commits into
 * the caller's context. RepositoryWalk reads the repository, walks the pages of hits, and for each
 * hit reads the pull request and then its commit pages. Both lists go through walk_pages, which
 * hands each element to a callback. A pull request that fails is logged and passed over, but a
 * failing repository read or search, or a stopped call, ends the whole run. Commits taken up to
 * then stay in the context.
 */
#include "vesk_server_plugins/github/tasks/pull_request_commit_walk.hpp"

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_core/http_client/url_path.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"
#include "vesk_server_plugins/github/http/full_name_path.hpp"
#include "vesk_server_plugins/github/http/rest_call.hpp"
#include "vesk_server_plugins/github/tasks/commit_records.hpp"
#include "vesk_server_plugins/github/tasks/commit_task_log.hpp"

namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task {

namespace {

// Sent as per_page and also the mark of a full page. GitHub gives at most 100 a page, so a larger
// number here would make every page look short and end each walk after its first one.
constexpr std::int64_t kRestPageSize = 100;
// GitHub's search answers at most the first 1000 hits.
constexpr std::int64_t kSearchHitLimit = 1000;
// The record of a hit, as GitHub's REST reference names it.
constexpr const char* kSearchHit = "IssueSearchResultItem";

// A hit that is no object cannot be walked: the walk ends with GitHub's fault.
const Json& search_hit(const Json& hit) {
    if (!hit.is_object()) throw http::GithubAnswerError(kSearchHit, "(record)", "Input should be an object");
    return hit;
}

// The pull request's number: a whole number, never a text or a fraction read as one.
std::int64_t hit_number(const Json& hit) {
    const auto it = hit.find("number");
    if (it == hit.end()) throw http::GithubAnswerError(kSearchHit, "number", "Field required");
    // The JSON library counts unsigned values as integers too, so 9223372036854775808 would pass
    // the first test and turn negative when read as int64. A value such as 3.0 is stored as a
    // float and refused.
    const bool fits = it->is_number_integer() &&
                      !(it->is_number_unsigned() &&
                        it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    if (!fits) throw http::GithubAnswerError(kSearchHit, "number", "Input should be a valid integer");
    return it->get<std::int64_t>();
}

// The hit's state; "" when GitHub leaves it out.
std::string hit_state(const Json& hit) {
    const auto it = hit.find("state");
    if (it == hit.end()) return {};
    if (!it->is_string()) throw http::GithubAnswerError(kSearchHit, "state", "Input should be a valid string");
    return it->get<std::string>();
}

// Needs text on both sides of the first slash, so "owner/", "/name" and "owner" are refused before
// any request goes out.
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
    // The limit is looked at only after a whole page has been visited. 240 elements take three
    // requests (100, 100, 40), and 200 also take three, the last one empty. With a limit of 1000
    // the walk stops after page 10 without asking for a page beyond the search's reach.
    std::int64_t seen = 0;
    vesk_core::http_client::PageWalk walk("GitHub", max_pages);
    for (std::int64_t page = 1;; ++page) {
        if (page > 1) walk.advance(std::to_string(page));
        params["per_page"] = kRestPageSize;
        params["page"] = page;
        const auto answer = http::send_request_to_github(auth_scheme, path, params, nullptr, addresses);
        // Points into `answer`, so it is good for this round of the loop only. Without an
        // `items_member` the answer itself must be the list.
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

// Holds references to the auth scheme and the context, so both must outlive it. The counters serve
// the log lines and run on from the first hit to the last.
class RepositoryWalk {
public:
    RepositoryWalk(const auth::AuthenticationScheme& auth_scheme, http::GithubAddresses addresses,
                   entities::CommitSearchContext& context)
        : auth_scheme_(auth_scheme), addresses_(std::move(addresses)), context_(context) {}

    void run(const std::string& query) {
        const std::string path = repo_path(context_.repository);
        // The answer is dropped; the request is made so that a repository that cannot be read ends
        // the run here, before any search is sent.
        http::send_request_to_github(auth_scheme_, path, Json::object(), nullptr, addresses_);
        commit_task_log().info("Searching for all PRs in {} with query: {}", context_.repository, query);
        walk_pages(auth_scheme_, addresses_, "search/issues", Json{{"q", query}}, "items", kSearchHitLimit,
                   vesk_core::http_client::kDefaultMaxPages, [&](const Json& hit) {
                       // search_hit runs as an argument of the log call, whatever the log level. A
                       // hit that is no object therefore throws here, outside the catches of
                       // process_single_pr, which relies on getting an object. Without this line
                       // the check would be gone as well.
                       commit_task_log().debug("[{}|{}] Processing PR #{}", pr_count_, commit_count_,
                                               search_hit(hit).value("number", Json(nullptr)).dump());
                       // Counts every hit, including those whose pull request or commits then fail
                       // to load.
                       ++pr_count_;
                       process_single_pr(path, hit);
                   });
        commit_task_log().info("Processed {} PRs with {} commits in {}", pr_count_, commit_count_, context_.repository);
    }

private:
    void process_single_pr(const std::string& path, const Json& hit) {
        std::int64_t number = 0;
        std::string state;
        // Two separate tries: a failure in this one means no commits are asked for, while one in
        // the second keeps the commits of the pages already read.
        try {
            number = hit_number(hit);
            state = hit_state(hit);
            commit_task_log().debug("Processing {} PR #{} in {}", state, number, context_.repository);
            http::send_request_to_github(auth_scheme_, pull_path(path, number), Json::object(), nullptr, addresses_);
        } catch (const std::exception& error) {
            if (vesk_core::threading::call_stopped()) throw;  // the call's budget ends every PR's walk
            commit_task_log().error("Error processing PR: {}", vesk_core::log::log_text_of(error));
            return;
        }
        try {
            // With no element limit, only a short page, the page cap or an error ends this walk.
            walk_pages(auth_scheme_, addresses_, pull_path(path, number) + "/commits", Json::object(), nullptr,
                       std::numeric_limits<std::int64_t>::max(), constant::MAX_PULL_REQUEST_COMMIT_PAGES,
                       [&](const Json& commit) { take_commit(commit, number, state); });
        } catch (const std::exception& error) {
            if (vesk_core::threading::call_stopped()) throw;
            commit_task_log().error("Error getting commits from PR #{}: {}", number, vesk_core::log::log_text_of(error));
        }
    }

    // A commit found in several pull requests is recorded once, under the first one met: if the
    // search gives #9 before #7, a shared commit gets pr_number 9. The set belongs to the context,
    // so shas already in it when the run starts are left out as well.
    void take_commit(const Json& raw, std::int64_t number, const std::string& state) {
        const auto& author = context_.filters.author;
        // Checked before the sha is looked up, so a commit by another author never enters the set.
        if (author && !author->empty() && !is_author_match(raw, *author)) return;
        const Json sha = raw.is_object() ? raw.value("sha", Json(nullptr)) : Json(nullptr);
        // A sha that is no text is keyed by its JSON form, null for instance as "null".
        const std::string sha_key = sha.is_string() ? sha.get<std::string>() : sha.dump();
        if (context_.commit_sha_set.contains(sha_key)) return;
        // Whole records: the answer selects the search's fields.
        Json record = extract_commit_data(raw, context_.repository);
        // These members are added before the record is measured, so its byte count includes them.
        record["pr_number"] = number;
        record["pr_state"] = state;
        record["repository"] = context_.repository;
        // Held until the whole search ends, page after page of every PR.
        vesk_core::threading::keep_call_bytes(vesk_core::helpers::json_tree_bytes(record), "GitHub");
        // List, set and counter change only after the bytes are accounted for; if that call
        // throws, none of them knows this commit.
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

}  // namespace

// Fills `context` in place and returns nothing, so after a throw the caller still finds there what
// was gathered before it.
void collect_pull_request_commits(const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses,
                                  entities::CommitSearchContext& context, const std::string& query) {
    RepositoryWalk(auth_scheme, addresses, context).run(query);
}

}  // namespace vesk_server_plugins::github::tasks::get_all_pr_commits_task
