#pragma once
// Commit Entity: one commit of GitHub's REST API with its details, parents, statistics
// and changed files, and the filters and per-repository context of the pull-request
// commit search with its cache key.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vesk_server_plugins/github/entities/user.hpp"

namespace vesk_server_plugins::github::entities {

enum class FileStatus { ADDED, REMOVED, MODIFIED, RENAMED, COPIED, CHANGED, UNCHANGED };
constexpr auto describe_enum(FileStatus) {
    using handler::model::value;
    return handler::model::enumeration<FileStatus>(
               value(FileStatus::ADDED, "added"), value(FileStatus::REMOVED, "removed"),
               value(FileStatus::MODIFIED, "modified"), value(FileStatus::RENAMED, "renamed"),
               value(FileStatus::COPIED, "copied"), value(FileStatus::CHANGED, "changed"),
               value(FileStatus::UNCHANGED, "unchanged"))
        .description("File Statuses.");
}

#define VESK_GITHUB_F(TYPE, MEMBER) handler::model::field(&TYPE::MEMBER, #MEMBER)

struct TreeInfo {
    std::string sha, url;
    static constexpr const char* model_description = "Tree Info.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(VESK_GITHUB_F(TreeInfo, sha), VESK_GITHUB_F(TreeInfo, url));
    friend bool operator==(const TreeInfo&, const TreeInfo&) = default;
};

struct Verification {
    bool verified = false;
    std::string reason;
    std::optional<std::string> signature, payload;
    std::optional<DateTime> verified_at;
    static constexpr const char* model_description = "Represents verification information for a commit.";
    static constexpr bool plain_record = true;
    static constexpr auto fields =
        handler::model::fields(VESK_GITHUB_F(Verification, verified), VESK_GITHUB_F(Verification, reason),
                               VESK_GITHUB_F(Verification, signature), VESK_GITHUB_F(Verification, payload),
                               VESK_GITHUB_F(Verification, verified_at));
    friend bool operator==(const Verification&, const Verification&) = default;
};

struct CommitDetails {
    std::string url, message;
    TreeInfo tree;
    std::int64_t comment_count = 0;
    Verification verification;
    std::optional<GitUser> author, committer;
    // The people GitHub may send empty (false, 0, "", [] or {}) rather than null: from_dict
    // reads them as null.
    static constexpr std::array<const char*, 2> null_when_empty = {"author", "committer"};
    static constexpr const char* model_description = "Commit Details.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(CommitDetails, url), VESK_GITHUB_F(CommitDetails, message), VESK_GITHUB_F(CommitDetails, tree),
        VESK_GITHUB_F(CommitDetails, comment_count), VESK_GITHUB_F(CommitDetails, verification),
        VESK_GITHUB_F(CommitDetails, author).required(), VESK_GITHUB_F(CommitDetails, committer).required());
    friend bool operator==(const CommitDetails&, const CommitDetails&) = default;
};

struct CommitParent {
    std::string sha, url;
    std::optional<std::string> html_url;
    static constexpr const char* model_description = "Commit Parent.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(CommitParent, sha), VESK_GITHUB_F(CommitParent, url), VESK_GITHUB_F(CommitParent, html_url));
    friend bool operator==(const CommitParent&, const CommitParent&) = default;
};

struct CommitStats {
    std::int64_t additions = 0, deletions = 0, total = 0;
    static constexpr const char* model_description = "Commit stats.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(CommitStats, additions), VESK_GITHUB_F(CommitStats, deletions), VESK_GITHUB_F(CommitStats, total));
    friend bool operator==(const CommitStats&, const CommitStats&) = default;
};

struct DiffEntry {
    std::string sha, filename;
    FileStatus status = FileStatus::MODIFIED;
    std::int64_t additions = 0, deletions = 0, changes = 0;
    std::string blob_url, raw_url, contents_url;
    std::optional<std::string> patch, previous_filename;
    static constexpr const char* model_description = "Represents a file change in a commit.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(DiffEntry, sha), VESK_GITHUB_F(DiffEntry, filename), VESK_GITHUB_F(DiffEntry, status),
        VESK_GITHUB_F(DiffEntry, additions), VESK_GITHUB_F(DiffEntry, deletions), VESK_GITHUB_F(DiffEntry, changes),
        VESK_GITHUB_F(DiffEntry, blob_url), VESK_GITHUB_F(DiffEntry, raw_url), VESK_GITHUB_F(DiffEntry, contents_url),
        VESK_GITHUB_F(DiffEntry, patch), VESK_GITHUB_F(DiffEntry, previous_filename));
    friend bool operator==(const DiffEntry&, const DiffEntry&) = default;
};

struct Commit {
    std::string url, sha, node_id, html_url, comments_url;
    CommitDetails commit;
    std::vector<CommitParent> parents;
    std::optional<SimpleUser> author, committer;
    std::optional<CommitStats> stats;
    std::optional<std::vector<DiffEntry>> files;
    static constexpr const char* model_description = "Represents a GitHub commit.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(Commit, url), VESK_GITHUB_F(Commit, sha), VESK_GITHUB_F(Commit, node_id),
        VESK_GITHUB_F(Commit, html_url), VESK_GITHUB_F(Commit, comments_url), VESK_GITHUB_F(Commit, commit),
        VESK_GITHUB_F(Commit, parents), VESK_GITHUB_F(Commit, author), VESK_GITHUB_F(Commit, committer),
        VESK_GITHUB_F(Commit, stats), VESK_GITHUB_F(Commit, files));

    // A commit of a repository's list (no stats, no files) or a single commit.
    static Commit from_dict(const Json& data);
    friend bool operator==(const Commit&, const Commit&) = default;
};

struct SearchFilters {
    std::optional<std::string> author;
    std::optional<DateTime> since_date, until_date;
    std::optional<std::vector<std::string>> fields_;

    static constexpr const char* model_description = "Search filters for commit search operations.";
    static constexpr bool plain_record = true;
    static constexpr auto fields = handler::model::fields(
        VESK_GITHUB_F(SearchFilters, author).description("GitHub username to filter commits by."),
        VESK_GITHUB_F(SearchFilters, since_date).description("Start date for commit search."),
        VESK_GITHUB_F(SearchFilters, until_date).description("End date for commit search."),
        handler::model::field(&SearchFilters::fields_, "fields").description("List of fields to extract from commits."));
    friend bool operator==(const SearchFilters&, const SearchFilters&) = default;
};

struct CommitSearchContext {
    std::string repository;
    SearchFilters filters;
    std::vector<Json> processed_commits;
    std::set<std::string> commit_sha_set;
    bool is_processing = false;

    // The cache key of this repository's search for the credential whose digest is
    // given: prefix, digest, repository, then "author:", "since:", "until:" when set,
    // joined by "::"; dates as YYYY-MM-DD in their own offset. The field selection is
    // not part of it: entries hold whole commits.
    std::string cache_key(const std::string& token_digest) const;
};

#undef VESK_GITHUB_F

}  // namespace vesk_server_plugins::github::entities
