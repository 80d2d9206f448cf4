#pragma once
// The body of the commit listing of one repository.
#include <cstdint>
#include <optional>
#include <string>

#include "vesk_server_plugins/github/requests/issue.hpp"
#include "vesk_server_plugins/github/tasks/commit_fields.hpp"

namespace vesk_server_plugins::github::requests {

#define VESK_GITHUB_COMMIT_DATE_TEXT(WHICH)                                                                           \
    "Only show results " WHICH                                                                                         \
    " this date. This is a timestamp in ISO 8601 format: YYYY-MM-DDTHH:MM:SSZ. Due to limitations of Git, timestamps " \
    "must be between 1970-01-01 and 2099-12-31 (inclusive) or unexpected results may be returned."

struct GetCommitsRequest : BasicRepositoryRequest {
    std::optional<std::string> sha;
    std::optional<std::string> path;
    std::optional<std::string> author;
    std::optional<std::string> committer;
    std::optional<std::int64_t> per_page = constant::DEFAULT_ITEM_PER_PAGE;
    std::optional<std::int64_t> page = constant::DEFAULT_PAGE;
    std::optional<std::string> since;
    std::optional<std::string> until;

    static void validate_model(GetCommitsRequest& request) {
        validate_fields_datetime_iso_8601({{"since", &request.since}, {"until", &request.until}});
    }

    static constexpr const char* model_name = "GetCommitsRequest";
    static constexpr const char* model_description = "Request model for listing repository commits, based on the GitHub REST API.";
    static constexpr auto fields = gm::fields<BasicRepositoryRequest>(
        gm::field(&GetCommitsRequest::sha, "sha")
            .description("SHA or branch to start listing commits from. Default: the repository\u2019s default branch."),
        gm::field(&GetCommitsRequest::path, "path").description("Only commits containing this file path will be returned."),
        gm::field(&GetCommitsRequest::author, "author")
            .description("GitHub username or email address to use to filter by commit author."),
        gm::field(&GetCommitsRequest::committer, "committer")
            .description("GitHub username or email address to use to filter by commit committer."),
        gm::field(&GetCommitsRequest::per_page, "per_page")
            .default_value(constant::DEFAULT_ITEM_PER_PAGE)
            .ge(constant::MINIMUM_ITEM_PER_PAGE)
            .le(constant::MAXIMUM_ITEM_PER_PAGE)
            .description("The number of results per page (max " VESK_GITHUB_PER_PAGE_TEXT ")."),
        gm::field(&GetCommitsRequest::page, "page")
            .default_value(constant::DEFAULT_PAGE)
            .ge(1)
            .description("The page number of the results to fetch."),
        gm::field(&GetCommitsRequest::since, "since").description(VESK_GITHUB_COMMIT_DATE_TEXT("since")),
        gm::field(&GetCommitsRequest::until, "until").description(VESK_GITHUB_COMMIT_DATE_TEXT("until")));
};

using tasks::get_all_pr_commits_task::CommitFields;

struct SearchCommitsRequest : handler::BaseRequestModel {
    std::optional<std::vector<std::string>> repositories;
    std::optional<std::string> author;
    std::optional<std::vector<CommitFields>> fields_;
    std::optional<bool> summarize = false;
    std::optional<std::vector<std::string>> callback_urls;
    std::optional<std::string> since;
    std::optional<std::string> until;

    static void validate_model(SearchCommitsRequest& request) {
        validate_fields_datetime_iso_8601({{"since", &request.since}, {"until", &request.until}});
    }

    static constexpr const char* model_name = "SearchCommitsRequest";
    static constexpr const char* model_description = "Request model for searching repository commits.";
    static constexpr auto fields = gm::fields<handler::BaseRequestModel>(
        gm::field(&SearchCommitsRequest::repositories, "repositories").description(VESK_GITHUB_REPOSITORIES_TEXT("search commits")),
        gm::field(&SearchCommitsRequest::author, "author")
            .description("GitHub username or email address to use to filter by commit author."),
        gm::field(&SearchCommitsRequest::fields_, "fields")
            .description("List of fields to include in the response. If None, all fields will be included."),
        gm::field(&SearchCommitsRequest::summarize, "summarize")
            .default_value(false)
            .description("If True, the response will be summarized. This will limit the response to the first 5 commits."),
        gm::field(&SearchCommitsRequest::callback_urls, "callback_urls")
            .description("List of callback URLs to receive the response. After the task is completed, the response will "
                         "be sent to the callback URLs as a POST request."),
        gm::field(&SearchCommitsRequest::since, "since").description(VESK_GITHUB_COMMIT_DATE_TEXT("since")),
        gm::field(&SearchCommitsRequest::until, "until").description(VESK_GITHUB_COMMIT_DATE_TEXT("until")));
};

}  // namespace vesk_server_plugins::github::requests
