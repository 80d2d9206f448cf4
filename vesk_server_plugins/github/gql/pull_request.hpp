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

struct ListPullRequestsParams {
    std::string owner;
    std::string repo;
    std::optional<std::vector<GQLPullRequestState>> states;
    std::optional<std::vector<std::string>> labels;
    std::optional<std::string> head;
    std::optional<std::string> base;
    std::optional<std::int64_t> per_page;
    std::optional<std::string> cursor;
    bool from_last = false;
    std::optional<std::string> order_by;   // placed as given; UPDATED_AT when absent or empty
    std::optional<std::string> direction;  // placed as given; DESC when absent or empty
};

// A pull request by its number; nothing when the repository has none of that number.
// GitHub's answer is read straight into the record (pull_request_page_tape.hpp) when it can
// be, else as a tree (pull_request_of_answer); both give the same pull request.
std::optional<GQLPullRequest> gql_get_pull_request(const auth::AuthenticationScheme& auth_scheme,
                                                   const http::GithubAddresses& addresses, const std::string& owner,
                                                   const std::string& repo, std::int64_t pull_request_id);

vesk_core::Json list_pull_requests_variables(const ListPullRequestsParams& params);

// One page: an entry per node in the answer's order (an empty node an absent entry).
// GitHub's answer is read straight into the records (pull_request_page_tape.hpp) when it
// can be, else as a tree (pull_request_page_of); both give the same page.
std::pair<std::vector<std::optional<GQLPullRequest>>, http::GithubApiCursorMeta> gql_list_pull_requests(
    const auth::AuthenticationScheme& auth_scheme, const http::GithubAddresses& addresses,
    const ListPullRequestsParams& params);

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
