#include "vesk_server_plugins/github/gql/issue_page_tape.hpp"

#include <utility>

#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/gql/node_tape.hpp"
#include "vesk_server_plugins/github/gql/record_tape.hpp"

namespace vesk_server_plugins::github::gql {
namespace {

using fragments::GQLIssue;
using namespace node_tape;

IssuePage page_of(dom::element root, std::int64_t per_page) {
    auto [issues, meta] =
        repository_connection_page<GQLIssue>(root, "issues", per_page, record_tape::read_record<GQLIssue>);
    return IssuePage{std::move(issues), std::move(meta)};
}

}  // namespace

std::optional<IssuePage> read_issue_page(const vesk_core::http_client::HttpResponse& response,
                                         std::int64_t per_page) {
    return read_answer_tape<IssuePage>(response, [&](dom::element root) { return page_of(root, per_page); });
}

std::optional<std::optional<GQLIssue>> read_issue(const vesk_core::http_client::HttpResponse& response) {
    return repository_record<GQLIssue>(response, "issue", record_tape::read_record<GQLIssue>);
}

}  // namespace vesk_server_plugins::github::gql
