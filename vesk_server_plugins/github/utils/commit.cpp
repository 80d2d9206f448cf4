/*
 * Shapes the answer of a commit search and looks up earlier results in the cache.
 * get_all_cached_data asks get_cached_data about one repository after another and merges the
 * verdicts into one: still processing, nothing usable, or the combined commits. Those lookups take
 * their key from CommitSearchContext, while generate_search_commit_key builds a separate key that
 * spans all repositories of a search.
 */
#include "vesk_server_plugins/github/utils/commit.hpp"

#include <cstdio>

#include "vesk_core/cache/cache_service.hpp"
#include "vesk_server_plugins/common/cache.hpp"
#include "vesk_server_plugins/github/base/item_counts.hpp"
#include "vesk_server_plugins/github/constant.hpp"

namespace vesk_server_plugins::github::utils {

namespace {

// The default text of a date-time: "YYYY-MM-DD HH:MM:SS[.ffffff][+HH:MM]".
std::string date_time_text(const handler::model::DateTime& value) {
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", value.year, value.month, value.day, value.hour,
                  value.minute, value.second);
    std::string text = out;
    // A zero fraction is left out and any other is padded to six digits, so 500 microseconds
    // become ".000500".
    if (value.microsecond != 0) {
        std::snprintf(out, sizeof out, ".%06d", value.microsecond);
        text += out;
    }
    // "Z" and "+00:00" give the same text, and so the same cache key. Other zones are appended
    // unchanged, without converting the time.
    if (!value.zone.empty()) text += value.zone == "Z" ? "+00:00" : value.zone;
    return text;
}

}  // namespace

// total_commits and the author counts cover the full list even when summarize cuts what is shown:
// 7 commits give a total of 7 and 5 entries. The errors pass through untouched.
std::pair<Json, std::vector<std::string>> get_wrapped_result(const std::vector<std::string>& resolved_repos,
                                                             const Json& commits,
                                                             const std::vector<std::string>& errors, bool summarize) {
    if (!commits.is_array()) throw std::invalid_argument("the commits of a search must be a list");
    Json answer{{"repositories", resolved_repos}, {"total_commits", commits.size()}, {"commits", Json::array()}};
    bool has_author = false;
    // One commit with an author_name is enough to add the counts; when none has it, the answer
    // lacks that key altogether.
    for (const auto& commit : commits) has_author = has_author || (commit.is_object() && commit.contains("author_name"));
    if (has_author) answer["author_commit_counts"] = base::count_items(commits, "author_name");
    const std::size_t shown = summarize ? std::min<std::size_t>(5, commits.size()) : commits.size();
    for (std::size_t i = 0; i < shown; ++i) answer["commits"].push_back(commits[i]);
    return {std::move(answer), errors};
}

// With digest T, repositories a/x and a/y, author bob, no dates and the field sha, the key is
// search_commit:T:repo:a/x_a/y:bob___['sha']. Repository and field order change the key, while an
// absent author or field list gives the same key as an empty one.
std::string generate_search_commit_key(const std::string& token_digest, const std::vector<std::string>& resolved_repos,
                                       const SearchFilters& filters) {
    std::string repos;
    for (std::size_t i = 0; i < resolved_repos.size(); ++i) {
        if (i > 0) repos += "_";
        repos += resolved_repos[i];
    }
    const std::string author = filters.author.value_or("");
    const std::string since = filters.since_date ? date_time_text(*filters.since_date) : "";
    const std::string until = filters.until_date ? date_time_text(*filters.until_date) : "";
    std::string fields;
    if (filters.fields_ && !filters.fields_->empty()) {
        fields = "[";
        for (std::size_t i = 0; i < filters.fields_->size(); ++i) {
            if (i > 0) fields += ", ";
            fields += "'" + (*filters.fields_)[i] + "'";
        }
        fields += "]";
    }
    return "search_commit:" + token_digest + ":repo:" + repos + ":" + author + "_" + since + "_" + until + "_" + fields;
}

CacheVerdict get_cached_data(const vesk_core::cache::CacheService& cache_service, const std::string& token_digest,
                             const std::string& repository, const SearchFilters& filters) {
    const std::string key = entities::CommitSearchContext{repository, filters, {}, {}, false}.cache_key(token_digest);
    const auto text = cache_service.get(key);
    if (!text || text->empty()) return {false, std::nullopt};
    // The marker has to be recognised before parsing, since it stands for work in progress and not
    // for stored commits.
    if (*text == constant::GITHUB_PR_COMMITS_PROCESSING_VALUE) return {true, std::nullopt};
    Json data = common::deserialize_cache_data(*text);
    // A stored null becomes an empty list, so it counts as a hit without commits.
    if (data.is_null()) data = Json::array();
    // Writing the same text back restarts its lifetime on each hit. The marker has already
    // returned above, so a lookup does not prolong it.
    cache_service.set(key, *text, constant::GITHUB_PR_COMMITS_CACHE_TTL);
    return {false, std::move(data)};
}

CacheVerdict get_all_cached_data(const vesk_core::cache::CacheService& cache_service, const std::string& token_digest,
                                 const std::vector<std::string>& resolved_repos, const SearchFilters& filters) {
    // No repositories means an empty hit, not a miss.
    if (resolved_repos.empty()) return {false, Json::array()};
    bool has_processing = false;
    bool has_cached = false;
    Json combined = Json::array();
    for (const auto& repository : resolved_repos) {
        auto [processing, data] = get_cached_data(cache_service, token_digest, repository, filters);
        if (processing) {
            has_processing = true;
            // The loop goes on because a later repository may still be a miss, which outweighs
            // processing.
            continue;
        }
        if (!data) return {false, std::nullopt};
        has_cached = true;
        if (data->is_array()) {
            for (auto& commit : *data) combined.push_back(std::move(commit));
        } else {
            combined.push_back(std::move(*data));
        }
    }
    // A mix of cached and processing repositories counts as a miss, so partial commits are not
    // returned. Only when all are processing does the verdict say so.
    if (has_processing && has_cached) return {false, std::nullopt};
    if (has_processing) return {true, std::nullopt};
    return {false, std::move(combined)};
}

}  // namespace vesk_server_plugins::github::utils
