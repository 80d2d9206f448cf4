#pragma once
// The pull requests of one repository through GitHub's GraphQL API: one by number, one
// filtered and ordered page with cursor meta (all seven variables always sent, nulls
// included), and the project details of every pull request (all pages).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk_server_plugins/github/gql/fragments/pull_request.hpp"
#include "vesk_server_plugins/github/gql/fragments/pull_request_project_details.hpp"
#include "vesk_server_plugins/github/gql/issue.hpp"

namespace vesk_server_plugins::github::gql {

using fragments::GQLPullRequest;
using fragments::GQLPullRequestProjectDetails;

enum class GQLPullRequestState { OPEN, CLOSED, MERGED };
constexpr auto describe_enum(GQLPullRequestState) {
    return handler::model::enumeration<GQLPullRequestState>(
               handler::model::value(GQLPullRequestState::OPEN, "OPEN"),
               handler::model::value(GQLPullRequestState::CLOSED, "CLOSED"),
               handler::model::value(GQLPullRequestState::MERGED, "MERGED"))
        .description("Pull request state model.");
}

extern const std::string GQL_GET_PULL_REQUEST_QUERY;
extern const std::string GQL_LIST_PULL_REQUESTS_QUERY;
extern const std::string GQL_GET_REPOSITORY_PULL_REQUEST_PROJECT_DETAILS_QUERY;

// A pull request by its number; nothing when the repository has none of that number.
// GitHub's answer is read straight into the record (pull_request_page_tape.hpp) when it can
// be, else as a tree (pull_request_of_answer); both give the same pull request.
std::optional<GQLPullRequest> gql_get_pull_request(const auth::AuthenticationScheme& auth_scheme,
                                                   const http::GithubAddresses& addresses, const std::string& owner,
                                                   const std::string& repo, std::int64_t pull_request_id);

using PullRequestListAnswer = std::pair<std::vector<std::optional<GQLPullRequest>>, http::GithubApiCursorMeta>;

// The states variable: null when the request names none.
vesk_core::Json pull_request_states_variable(const std::optional<std::vector<GQLPullRequestState>>& states);

// The variables of one list page as `request` asks for it, its page size bounded: all
// seven filters and orders always sent, nulls included. `request` is the route's
// request model (requests::GQLListPullRequestsRequest), read member by member as
// gql_list_issues reads its own.
template <class ListPullRequestsRequest>
vesk_core::Json list_pull_requests_variables(const ListPullRequestsRequest& request, std::int64_t per_page) {
    using vesk_core::Json;
    Json variables{{"owner", request.owner},
                   {"repo", request.repo},
                   {"orderBy", issue_order_variable(request.order_by, request.direction)},
                   {"states", pull_request_states_variable(request.states)},
                   {"labels", request.labels ? Json(*request.labels) : Json(nullptr)},
                   {"headRefName", request.head ? Json(*request.head) : Json(nullptr)},
                   {"baseRefName", request.base ? Json(*request.base) : Json(nullptr)}};
    add_page_variables(variables, decide_page_arguments(request.from_last.value_or(false), per_page, request.cursor));
    return variables;
}

// One list page with these variables, `per_page` the bounded size they ask for.
PullRequestListAnswer list_pull_request_page(const auth::AuthenticationScheme& auth_scheme,
                                             const http::GithubAddresses& addresses, const vesk_core::Json& variables,
                                             std::int64_t per_page);

// One page: an entry per node in the answer's order (an empty node an absent entry).
// GitHub's answer is read straight into the records (pull_request_page_tape.hpp) when it
// can be, else as a tree (pull_request_page_of); both give the same page.
template <class ListPullRequestsRequest>
PullRequestListAnswer gql_list_pull_requests(const auth::AuthenticationScheme& auth_scheme,
                                             const http::GithubAddresses& addresses,
                                             const ListPullRequestsRequest& request) {
    const std::int64_t per_page = base::get_sanitized_per_page(request.per_page);
    return list_pull_request_page(auth_scheme, addresses, list_pull_requests_variables(request, per_page), per_page);
}

struct PullRequestPage {
    std::vector<std::optional<GQLPullRequest>> pull_requests;
    http::GithubApiCursorMeta meta;
};

// The page in the data of the answer, read as a tree: GithubAnswerError (502) for a
// record that cannot be read.
PullRequestPage pull_request_page_of(vesk_core::Json data, std::int64_t per_page);

// The pull request in the data of the one-pull-request answer, read as a tree
// (GithubAnswerError for a record that cannot be read, and for an answer without its
// repository).
std::optional<GQLPullRequest> pull_request_of_answer(vesk_core::Json data);

std::vector<std::optional<GQLPullRequestProjectDetails>> gql_get_all_pull_request_project_details(
    const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses, const std::string& owner,
    const std::string& repo);

}  // namespace vesk_server_plugins::github::gql
