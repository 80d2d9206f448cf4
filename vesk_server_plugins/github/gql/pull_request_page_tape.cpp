#include "vesk_server_plugins/github/gql/pull_request_page_tape.hpp"

#include <utility>

#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/gql/node_tape.hpp"
#include "vesk_server_plugins/github/gql/record_tape.hpp"

namespace vesk_server_plugins::github::gql {
namespace {

using fragments::GQLPullRequest;
using namespace node_tape;

}  // namespace

std::optional<PullRequestPage> read_pull_request_page(const vesk_core::http_client::HttpResponse& response,
                                                      std::int64_t per_page) {
    return read_answer_tape<PullRequestPage>(response, [&](dom::element root) {
        auto [pull_requests, meta] = repository_connection_page<GQLPullRequest>(
            root, "pullRequests", per_page, record_tape::read_record<GQLPullRequest>);
        return PullRequestPage{std::move(pull_requests), std::move(meta)};
    });
}

std::optional<std::optional<GQLPullRequest>> read_pull_request(const vesk_core::http_client::HttpResponse& response) {
    return repository_record<GQLPullRequest>(response, "pullRequest", record_tape::read_record<GQLPullRequest>);
}

}  // namespace vesk_server_plugins::github::gql
