#pragma once
// Bodies of the pull-request routes (GitHub's own pull-request search takes
// GithubSearchIssuePrRequest of issue.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/github/gql/pull_request.hpp"
#include "vesk_server_plugins/github/requests/issue.hpp"
#include "vesk_server_plugins/github/tasks/search_pull_request_vocabulary.hpp"

namespace vesk_server_plugins::github::requests {

using tasks::search_pull_requests_task::PrOrderBy;
using tasks::search_pull_requests_task::PrState;
using tasks::search_pull_requests_task::PullRequestFields;

struct SearchPullRequestsRequest : handler::BaseRequestModel {
    std::optional<std::vector<std::string>> repositories;
    std::optional<bool> merged;
    std::optional<bool> draft;
    std::optional<std::string> author;
    std::optional<std::vector<std::string>> labels;
    std::optional<PrState> state = PrState::ALL;
    std::optional<PrOrderBy> sort = PrOrderBy::CREATED;
    std::optional<Direction> direction = Direction::ASC;
    std::optional<std::vector<PullRequestFields>> fields_;
    std::optional<bool> summarize = false;
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::optional<std::vector<std::string>> callback_urls;

    static void validate_model(SearchPullRequestsRequest& request) {
        validate_fields_github_date({{"since", &request.since}, {"until", &request.until}});
    }

    static constexpr const char* model_name = "SearchPullRequestsRequest";
    static constexpr const char* model_description = "Search Pull Requests Request.";
    static constexpr auto fields = gm::fields<handler::BaseRequestModel>(
        gm::field(&SearchPullRequestsRequest::repositories, "repositories")
            .description(VESK_GITHUB_REPOSITORIES_TEXT("search pull requests")),
        gm::field(&SearchPullRequestsRequest::merged, "merged").description("Filter pull requests that have been merged."),
        gm::field(&SearchPullRequestsRequest::draft, "draft").description("Filter pull requests that are in draft state."),
        gm::field(&SearchPullRequestsRequest::author, "author").description("Filter pull requests created by a specific user."),
        gm::field(&SearchPullRequestsRequest::labels, "labels").description("Filter pull requests with specific labels."),
        gm::field(&SearchPullRequestsRequest::state, "state").default_value(PrState::ALL).description("Filter pull requests by state."),
        gm::field(&SearchPullRequestsRequest::sort, "sort")
            .default_value(PrOrderBy::CREATED)
            .description("Sorts the results of pull requests by the given field."),
        gm::field(&SearchPullRequestsRequest::direction, "direction")
            .default_value(Direction::ASC)
            .description("The direction in which to order the results by."),
        gm::field(&SearchPullRequestsRequest::fields_, "fields").description("The fields to return for each pull request."),
        gm::field(&SearchPullRequestsRequest::summarize, "summarize")
            .default_value(false)
            .description("If True, the response will be summarized. This will limit the response to the first 5 pull "
                         "requests."),
        gm::field(&SearchPullRequestsRequest::since, "since").description("Only show results since this date. Format: YYYY-MM-DD"),
        gm::field(&SearchPullRequestsRequest::until, "until").description("Only show results until this date. Format: YYYY-MM-DD"),
        gm::field(&SearchPullRequestsRequest::callback_urls, "callback_urls")
            .description("List of callback URLs to notify when the search is completed."));
};

struct GetPullRequestRequest : BasicRepositoryRequest {
    std::int64_t pull_number = 0;

    static constexpr const char* model_name = "GetPullRequestRequest";
    static constexpr const char* model_description = "Request model for getting a single pull request.";
    static constexpr auto fields = gm::fields<BasicRepositoryRequest>(
        gm::field(&GetPullRequestRequest::pull_number, "pull_number").description("The number of the pull request."));
};

struct GQLListPullRequestsRequest : BasicRepositoryRequest {
    std::optional<gql::GQLIssueOrderBy> order_by;
    std::optional<gql::GQLDirection> direction;
    std::optional<std::int64_t> per_page = constant::DEFAULT_ITEM_PER_PAGE;
    std::optional<std::vector<gql::GQLPullRequestState>> states;
    std::optional<std::vector<std::string>> labels;
    std::optional<std::string> head;
    std::optional<std::string> base;
    std::optional<std::string> cursor;
    std::optional<bool> from_last;

    static constexpr const char* model_name = "GQLListPullRequestsRequest";
    static constexpr const char* model_description = "Request model for listing pull requests.";
    static constexpr auto fields = gm::fields<BasicRepositoryRequest>(
        gm::field(&GQLListPullRequestsRequest::order_by, "order_by")
            .description("Sorts the results of pull requests by the given field."),
        gm::field(&GQLListPullRequestsRequest::direction, "direction")
            .description("The direction in which to order the results by."),
        gm::field(&GQLListPullRequestsRequest::per_page, "per_page")
            .default_value(constant::DEFAULT_ITEM_PER_PAGE)
            .ge(constant::MINIMUM_ITEM_PER_PAGE)
            .le(constant::MAXIMUM_ITEM_PER_PAGE)
            .description("The number of results per page (max " VESK_GITHUB_PER_PAGE_TEXT ")."),
        gm::field(&GQLListPullRequestsRequest::states, "states")
            .description("The state of the pull requests to return. Can be one of OPEN, CLOSED, or MERGED."),
        gm::field(&GQLListPullRequestsRequest::labels, "labels").description("The labels to filter by."),
        gm::field(&GQLListPullRequestsRequest::head, "head").description("The head ref name to filter by."),
        gm::field(&GQLListPullRequestsRequest::base, "base").description("The base ref name to filter by."),
        gm::field(&GQLListPullRequestsRequest::cursor, "cursor").description("Returns the next page of pull requests."),
        gm::field(&GQLListPullRequestsRequest::from_last, "from_last").description("Used to paginate in reverse."));
};

}  // namespace vesk_server_plugins::github::requests
