#pragma once
// Bodies of the issue routes and of GitHub's own issue and pull-request search.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/github/base/direction.hpp"
#include "vesk_server_plugins/github/gql/issue.hpp"
#include "vesk_server_plugins/github/requests/repositories.hpp"
#include "vesk_server_plugins/github/tasks/search_issue_vocabulary.hpp"

namespace vesk_server_plugins::github::requests {

using tasks::search_issues_task::IssueFields;
using tasks::search_issues_task::IssueOrderBy;
using tasks::search_issues_task::IssueState;
using base::Direction;

#define VESK_GITHUB_REPOSITORIES_TEXT(WHAT)                                                                           \
    "List of repositories to " WHAT                                                                                    \
    " for. This support multiple format: 'OWNER/REPO' and 'REPO'. If using 'REPO' format, the repository will be "    \
    "searched in the default organization ({DEFAULT_OWNER}). If None, all repositories in the default organization " \
    "({DEFAULT_OWNER}) will be searched."

struct CreateIssueRequest : BasicRepositoryRequest {
    std::string title;
    std::optional<std::string> body;
    std::optional<std::vector<std::string>> assignees;
    std::optional<std::int64_t> milestone;
    std::optional<std::vector<std::string>> labels;

    static constexpr const char* model_name = "CreateIssueRequest";
    static constexpr const char* model_description = "Request model for creating an issue.";
    static constexpr auto fields = gm::fields<BasicRepositoryRequest>(
        gm::field(&CreateIssueRequest::title, "title").description("The title of the issue."),
        gm::field(&CreateIssueRequest::body, "body").description("The contents of the issue."),
        gm::field(&CreateIssueRequest::assignees, "assignees")
            .description("Logins for users to assign to this issue. Note: Only users with push access can set assignees."),
        gm::field(&CreateIssueRequest::milestone, "milestone")
            .description("The number of the milestone to associate this issue with. Note: Only users with push access "
                         "can set the milestone."),
        gm::field(&CreateIssueRequest::labels, "labels")
            .description("Labels to associate with this issue. Note: Only users with push access can set labels."));
};

// The cursor fields come after owner and repo: the repository base is the later base.
struct GQLListIssuesRequest : BasicRepositoryRequest {
    std::optional<std::int64_t> per_page = constant::DEFAULT_ITEM_PER_PAGE;
    std::optional<std::string> cursor;
    std::optional<bool> from_last = false;
    std::optional<gql::GQLIssueOrderBy> order_by;
    std::optional<gql::GQLDirection> direction;
    std::optional<gql::GQLIssueFilter> filter_by;

    static constexpr const char* model_name = "GQLListIssuesRequest";
    static constexpr const char* model_description = "Request model for listing issues.";
    static constexpr auto fields = gm::fields<BasicRepositoryRequest>(
        gm::field(&GQLListIssuesRequest::per_page, "per_page")
            .default_value(constant::DEFAULT_ITEM_PER_PAGE)
            .ge(constant::MINIMUM_ITEM_PER_PAGE)
            .le(constant::MAXIMUM_ITEM_PER_PAGE)
            .description("The number of results per page (max " VESK_GITHUB_PER_PAGE_TEXT ")."),
        gm::field(&GQLListIssuesRequest::cursor, "cursor").description("Returns the next page of items."),
        gm::field(&GQLListIssuesRequest::from_last, "from_last").default_value(false).description("Used to paginate in reverse."),
        gm::field(&GQLListIssuesRequest::order_by, "order_by").description("Sorts the results by the given field."),
        gm::field(&GQLListIssuesRequest::direction, "direction").description("The direction in which to order the results by."),
        gm::field(&GQLListIssuesRequest::filter_by, "filter_by").description("Filters the results of issues."));
};

struct GetIssueRequest : BasicRepositoryRequest {
    std::int64_t issue_number = 0;

    static constexpr const char* model_name = "GetIssueRequest";
    static constexpr const char* model_description = "Request model for getting an issue.";
    static constexpr auto fields = gm::fields<BasicRepositoryRequest>(
        gm::field(&GetIssueRequest::issue_number, "issue_number").description("The number that identifies the issue."));
};

struct GetIssueCommentsRequest : GetIssueRequest {
    bool force_new = false;
    std::optional<std::string> created_at_from;
    std::optional<std::string> created_at_to;
    std::optional<std::string> updated_at_from;
    std::optional<std::string> updated_at_to;
    std::optional<std::int64_t> per_page = constant::DEFAULT_ITEM_PER_PAGE;
    std::optional<std::int64_t> page = constant::DEFAULT_PAGE;

    static void validate_model(GetIssueCommentsRequest& request) {
        validate_fields_datetime_iso_8601({{"created_at_from", &request.created_at_from},
                                           {"created_at_to", &request.created_at_to},
                                           {"updated_at_from", &request.updated_at_from},
                                           {"updated_at_to", &request.updated_at_to}});
    }

    static constexpr const char* model_name = "GetIssueCommentsRequest";
    static constexpr const char* model_description = "Request model for getting an issue.";
    static constexpr auto fields = gm::fields<GetIssueRequest>(
        gm::field(&GetIssueCommentsRequest::force_new, "force_new")
            .default_value(false)
            .description("If true, forces a new request to the GitHub API and update the cached data."),
        gm::field(&GetIssueCommentsRequest::created_at_from, "created_at_from")
            .description("Filter comments created at or after this time (ISO 8601 format: YYYY-MM-DDTHH:MM:SSZ)."),
        gm::field(&GetIssueCommentsRequest::created_at_to, "created_at_to")
            .description("Filter comments created at or before this time (ISO 8601 format: YYYY-MM-DDTHH:MM:SSZ)."),
        gm::field(&GetIssueCommentsRequest::updated_at_from, "updated_at_from")
            .description("Filter comments updated at or after this time (ISO 8601 format: YYYY-MM-DDTHH:MM:SSZ)."),
        gm::field(&GetIssueCommentsRequest::updated_at_to, "updated_at_to")
            .description("Filter comments updated at or before this time (ISO 8601 format: YYYY-MM-DDTHH:MM:SSZ)."),
        gm::field(&GetIssueCommentsRequest::per_page, "per_page")
            .default_value(constant::DEFAULT_ITEM_PER_PAGE)
            .ge(constant::MINIMUM_ITEM_PER_PAGE)
            .le(constant::MAXIMUM_ITEM_PER_PAGE)
            .description("The number of results per page for the custom pagination (max " VESK_GITHUB_PER_PAGE_TEXT ")."),
        gm::field(&GetIssueCommentsRequest::page, "page")
            .default_value(constant::DEFAULT_PAGE)
            .ge(1)
            .description("The page number for the custom pagination."));
};

struct SearchIssuesRequest : handler::BaseRequestModel {
    std::optional<std::vector<std::string>> repositories;
    std::optional<IssueState> state = IssueState::ALL;
    std::optional<std::string> creator;
    std::optional<std::vector<IssueFields>> fields_;
    bool summarize = false;
    std::optional<IssueOrderBy> sort = IssueOrderBy::UPDATED;
    std::optional<Direction> direction = Direction::DESC;
    std::optional<std::vector<std::string>> labels;
    std::optional<std::string> assignee;
    std::optional<std::int64_t> milestone;
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::optional<std::vector<std::string>> callback_urls;

    static void validate_model(SearchIssuesRequest& request) {
        validate_fields_github_date({{"since", &request.since}, {"until", &request.until}});
    }

    static constexpr const char* model_name = "SearchIssuesRequest";
    static constexpr const char* model_description = "Request model for searching issues.";
    static constexpr auto fields = gm::fields<handler::BaseRequestModel>(
        gm::field(&SearchIssuesRequest::repositories, "repositories").description(VESK_GITHUB_REPOSITORIES_TEXT("search issues")),
        gm::field(&SearchIssuesRequest::state, "state").default_value(IssueState::ALL).description("The state of the issues to return."),
        gm::field(&SearchIssuesRequest::creator, "creator").description("The user that created the issue."),
        gm::field(&SearchIssuesRequest::fields_, "fields").description("List of fields to include in the response."),
        gm::field(&SearchIssuesRequest::summarize, "summarize")
            .default_value(false)
            .description("If True, the response will be summarized. This will limit the response to the first 5 issue."),
        gm::field(&SearchIssuesRequest::sort, "sort").default_value(IssueOrderBy::UPDATED).description("What to sort results by."),
        gm::field(&SearchIssuesRequest::direction, "direction")
            .default_value(Direction::DESC)
            .description("The direction to sort the results by."),
        gm::field(&SearchIssuesRequest::labels, "labels")
            .description("A list of label names to filter by. Issues must match all provided labels."),
        gm::field(&SearchIssuesRequest::assignee, "assignee").description("Filter issues by the assigned user."),
        gm::field(&SearchIssuesRequest::milestone, "milestone").description("Filter issues by the milestone number."),
        gm::field(&SearchIssuesRequest::since, "since").description("Only show results since this date. Format: YYYY-MM-DD"),
        gm::field(&SearchIssuesRequest::until, "until").description("Only show results until this date. Format: YYYY-MM-DD"),
        gm::field(&SearchIssuesRequest::callback_urls, "callback_urls")
            .description("List of callback URLs to notify when the search is completed."));
};

enum class SearchSortOptions {
    COMMENTS, REACTIONS, REACTIONS_PLUS_ONE, REACTIONS_MINUS_ONE, REACTIONS_SMILE, REACTIONS_THINKING_FACE,
    REACTIONS_HEART, REACTIONS_TADA, INTERACTIONS, CREATED, UPDATED
};
constexpr auto describe_enum(SearchSortOptions) {
    using gm::value;
    using S = SearchSortOptions;
    return gm::enumeration<S>(value(S::COMMENTS, "comments"), value(S::REACTIONS, "reactions"),
                              value(S::REACTIONS_PLUS_ONE, "reactions-+1"), value(S::REACTIONS_MINUS_ONE, "reactions--1"),
                              value(S::REACTIONS_SMILE, "reactions-smile"),
                              value(S::REACTIONS_THINKING_FACE, "reactions-thinking_face"),
                              value(S::REACTIONS_HEART, "reactions-heart"), value(S::REACTIONS_TADA, "reactions-tada"),
                              value(S::INTERACTIONS, "interactions"), value(S::CREATED, "created"),
                              value(S::UPDATED, "updated"));
}

enum class SearchOrder { ASC, DESC };
constexpr auto describe_enum(SearchOrder) {
    return gm::enumeration<SearchOrder>(gm::value(SearchOrder::ASC, "asc"), gm::value(SearchOrder::DESC, "desc"));
}

struct GithubSearchIssuePrRequest : handler::BaseRequestModel {
    std::string query;
    std::optional<SearchSortOptions> sort;
    std::optional<SearchOrder> order = SearchOrder::DESC;
    std::optional<std::int64_t> page = constant::DEFAULT_PAGE;
    std::optional<std::int64_t> per_page = constant::DEFAULT_ITEM_PER_PAGE;

    static constexpr const char* model_name = "GithubSearchIssuePrRequest";
    static constexpr const char* model_description = "Request model for github search issues and pull request.";
    static constexpr auto fields = gm::fields<handler::BaseRequestModel>(
        gm::field(&GithubSearchIssuePrRequest::query, "query")
            .description("The Github advance search, support keyword AND and OR on the query. For full detail about the "
                         "query, see https://docs.github.com/en/search-github/searching-on-github/"
                         "searching-issues-and-pull-requests"),
        gm::field(&GithubSearchIssuePrRequest::sort, "sort")
            .description("Sorts the results of your query by the number of comments, reactions, reactions-+1, "
                         "reactions--1, reactions-smile, reactions-thinking_face, reactions-heart, reactions-tada, or "
                         "interactions. You can also sort results by how recently the items were created or updated, "
                         "Default: best match"),
        gm::field(&GithubSearchIssuePrRequest::order, "order")
            .default_value(SearchOrder::DESC)
            .description("Sorts the results of your query in ascending or descending order. Default: desc"),
        gm::field(&GithubSearchIssuePrRequest::page, "page").default_value(constant::DEFAULT_PAGE).ge(1).description("Page number"),
        gm::field(&GithubSearchIssuePrRequest::per_page, "per_page")
            .default_value(constant::DEFAULT_ITEM_PER_PAGE)
            .ge(constant::MINIMUM_ITEM_PER_PAGE)
            .le(constant::MAXIMUM_ITEM_PER_PAGE)
            .description("Number of results per page (max " VESK_GITHUB_PER_PAGE_TEXT ")."));
};

}  // namespace vesk_server_plugins::github::requests
