/*
 * Reads, lists and creates a repository's issues, and serves pages of an issue's comments. Reading
 * and creating send one request each, and listing hands its filters to list_rest_page. Comments
 * take a longer path: the full list comes from the cache or from a walk over GitHub's pages, is
 * filtered by date and only then cut into the requested page. The totals in the page meta
 * therefore describe the filtered list, not what GitHub holds.
 */
#include "vesk_server_plugins/github/helper/issues.hpp"

#include <exception>
#include <limits>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_core/http_client/url_path.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_core/log/log_text.hpp"
#include "vesk_server_plugins/github/constant.hpp"
#include "vesk_server_plugins/github/helper/checked_count.hpp"
#include "vesk_server_plugins/github/helper/common.hpp"
#include "vesk_server_plugins/github/helper/connect.hpp"
#include "vesk_server_plugins/github/helper/pagination.hpp"
#include "vesk_server_plugins/github/helper/repositories.hpp"
#include "vesk_server_plugins/github/helper/rest_page.hpp"
#include "vesk_server_plugins/github/helper/token_digest.hpp"

namespace vesk_server_plugins::github::helper {

using vesk_core::Json;

namespace {

std::shared_ptr<spdlog::logger> issues_logger() { return vesk_core::log::get("vesk_server_plugins.github.helper.issues"); }

// Only presence is tested: an absent value adds no member, while an optional that holds an empty
// text is still written.
void put_if(Json& object, const char* name, const auto& value) {
    if (value) object[name] = *value;
}

std::string issue_suffix(std::int64_t issue_number) {
    return "/issues/" + vesk_core::http_client::path_segment("issue_number", std::to_string(issue_number));
}

// Collects pages until an answer is empty or not an array. A short page does not end the walk, so
// there is always one closing request: with 100 a page, 250 comments take pages 1 to 3 and an
// empty page 4.
Json request_all_issue_comments(const std::string& owner, const std::string& repo, std::int64_t issue_number,
                                const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses) {
    const std::string path = repository_path(owner, repo, issue_suffix(issue_number) + "/comments");
    Json comments = Json::array();
    vesk_core::http_client::PageWalk walk("GitHub");
    for (std::int64_t page = 1;; ++page) {
        // The walk is told of each page after the first before it is requested, and below of each
        // page's size before its comments are copied. If either call throws, the partial list is
        // lost and get_issue_comments caches nothing.
        if (page > 1) walk.advance(std::to_string(page));
        const Json query{{"owner", owner}, {"repo", repo}, {"page", page}, {"per_page", constant::MAXIMUM_ITEM_PER_PAGE}};
        const auto answer = send_request_to_github(auth_scheme, path, query, nullptr, addresses);
        if (!answer.data.is_array() || answer.data.empty()) break;
        walk.keep(vesk_core::helpers::json_tree_bytes(answer.data));
        for (const auto& comment : answer.data) comments.push_back(comment);
    }
    return comments;
}

}  // namespace

entities::Issue get_issue(const std::string& owner, const std::string& repo, std::int64_t issue_number,
                          const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses) {
    // The empty object is the query; the null pointer stands where create_issue passes its body.
    const auto answer = send_request_to_github(auth_scheme, repository_path(owner, repo, issue_suffix(issue_number)),
                                               Json::object(), nullptr, addresses);
    // An answer that does not read as an issue raises to the caller here, unlike in create_issue,
    // because repeating a read creates nothing.
    return entities::Issue::from_dict(answer.data);
}

std::pair<std::vector<entities::Issue>, Json> get_issues(const std::string& owner, const std::string& repo,
                                                         const auth::AuthenticationScheme& auth_scheme,
                                                         const http::GithubAddresses& addresses,
                                                         const IssueListFilters& filters) {
    Json query = Json::object();
    put_if(query, "milestone", filters.milestone);
    // The state is an enum, so it is turned into its text first instead of going through put_if.
    if (filters.state) query["state"] = std::string(handler::model::enum_text(*filters.state));
    put_if(query, "assignee", filters.assignee);
    put_if(query, "creator", filters.creator);
    put_if(query, "mentioned", filters.mentioned);
    put_if(query, "labels", filters.labels);
    put_if(query, "sort", filters.sort);
    put_if(query, "direction", filters.direction);
    put_if(query, "since", filters.since);
    // Both paging values are set even when the caller gave none, so the query handed on always
    // names a definite page and size.
    query["per_page"] = get_sanitized_per_page(filters.per_page);
    query["page"] = get_sanitized_page(filters.page);
    return list_rest_page<entities::Issue>(auth_scheme, addresses, repository_path(owner, repo, "/issues"), query);
}

Json create_issue(const requests::CreateIssueRequest& request, const auth::AuthenticationScheme& auth_scheme,
                  const http::GithubAddresses& addresses) {
    const std::string& owner = request.owner;
    const std::string& repo = request.repo;
    Json body{{"title", request.title}};
    put_if(body, "body", request.body);
    put_if(body, "assignees", request.assignees);
    put_if(body, "labels", request.labels);
    put_if(body, "milestone", request.milestone);
    RestOptions options;
    options.method = HttpMethod::POST;
    auto answer = send_request_to_github(auth_scheme, repository_path(owner, repo, "/issues"), Json::object(), body,
                                         addresses, options);
    // Only the conversion is guarded. A failure of the request itself is raised above and reaches
    // the caller.
    try {
        return handler::model::to_json(entities::Issue::from_dict(answer.data));
    } catch (const std::exception& error) {
        issues_logger()->warn("GitHub created an issue in {}/{} whose answer does not read as an issue record ({}); "
                              "answering GitHub's own object.",
                              owner, repo, vesk_core::log::log_text_of(error));
        // The conversion was given the data without a move, so GitHub's object is still here to be
        // returned.
        return std::move(answer.data);
    }
}

bool is_issue_comments_date_field_range_on(const std::string& field, const Json& comment,
                                           const std::optional<std::string>& from_date,
                                           const std::optional<std::string>& to_date) {
    const auto it = comment.find(field);
    // Runs before the bounds are looked at, so a comment whose field is missing, not text or empty
    // is dropped even when no bound is given.
    if (it == comment.end() || !it->is_string()) return false;
    const auto& value = it->get_ref<const std::string&>();
    if (value.empty()) return false;
    // Text order matches time order only while both sides use the same format. A bound that is a
    // bare day is a prefix of that day's timestamps and sorts before them: as a lower bound it
    // lets that day's comments in, as an upper bound it leaves them out.
    if (from_date && !from_date->empty() && value < *from_date) return false;
    if (to_date && !to_date->empty() && value > *to_date) return false;
    return true;
}

std::pair<Json, Json> get_issue_comments(const requests::GetIssueCommentsRequest& request,
                                         const auth::AuthenticationScheme& auth_scheme,
                                         const vesk_core::cache::CacheService& cache_service,
                                         const http::GithubAddresses& addresses) {
    const std::string& owner = request.owner;
    const std::string& repo = request.repo;
    const std::int64_t issue_number = request.issue_number;
    const std::int64_t per_page = get_sanitized_per_page(request.per_page);
    const std::int64_t page = get_sanitized_page(request.page);
    // Dates, page and page size are left out of the key because the entry holds the whole
    // unfiltered list, so one entry serves requests that differ only in those.
    const std::string key = vesk_core::cache::CacheService::build_key(
        GITHUB_ISSUE_COMMENT_CACHE_KEY, owner + "/" + repo + "/" + std::to_string(issue_number), token_digest(auth_scheme));
    Json comments;
    if (!request.force_new) {
        if (auto cached = cache_service.get(key); cached && !cached->empty()) {
            comments = Json::parse(*cached);
            // Null marks "nothing loaded" and triggers the fetch below. Resetting to it makes an
            // unusable entry a miss, so an issue without comments is fetched on every call.
            if (!comments.is_array() || comments.empty()) {
                comments = nullptr;
            } else {
                issues_logger()->debug("Retrieved {} items from cache", comments.size());
            }
        }
    }
    if (comments.is_null()) {
        comments = request_all_issue_comments(owner, repo, issue_number, auth_scheme, addresses);
        // Written only after the walk has returned the complete list, and before filtering, so the
        // entry does not depend on this request's dates.
        cache_service.set(key, comments.dump(), GITHUB_ISSUE_COMMENT_CACHE_TTL);
    }
    Json kept = Json::array();
    for (const auto& comment : comments) {
        // Without this check a lookup in a non-object would merely find no field, and the entry
        // would silently vanish from the result.
        if (!comment.is_object()) throw vesk_core::ValueError("An issue comment is not an object");
        if (is_issue_comments_date_field_range_on("created_at", comment, request.created_at_from, request.created_at_to) &&
            is_issue_comments_date_field_range_on("updated_at", comment, request.updated_at_from, request.updated_at_to)) {
            kept.push_back(comment);
        }
    }
    const auto total = static_cast<std::int64_t>(kept.size());
    // A page so far out that its first index cannot be held lies past every comment.
    const std::int64_t start = checked_product(page - 1, per_page).value_or(std::numeric_limits<std::int64_t>::max());
    Json slice = Json::array();
    // With 65 comments, 30 a page and page 3, start is 60 and indexes 60 to 64 are copied. The
    // limit is tested as i - start because start + per_page would overflow when start is the
    // largest integer; in that case i < total already fails and the slice stays empty.
    for (std::int64_t i = start; i < total && i - start < per_page; ++i) slice.push_back(kept[static_cast<std::size_t>(i)]);
    // The page count rounds up: 65 comments at 30 a page give (65 + 29) / 30 = 3, and none give 0.
    // Page 2 starts at 30 and has a next page since 35 > 30; page 3 has none since only 5 remain.
    // has_prev looks at start alone, so it is also true for a page past the end.
    Json meta{{"page", page},
              {"limit", per_page},
              {"total", total},
              {"total_page", (total + per_page - 1) / per_page},
              {"has_next", total - start > per_page},
              {"has_prev", start > 0}};
    return {std::move(slice), std::move(meta)};
}

}  // namespace vesk_server_plugins::github::helper
