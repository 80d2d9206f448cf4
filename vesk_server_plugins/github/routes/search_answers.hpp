#pragma once
// Answers the GitHub route groups share: GitHub's own issue or pull-request search as
// (items, {"total": total_count}), items [] and total null when GitHub leaves them out;
// a multi-repository search as its (data, meta), or {"is_processing": true} when the
// work went to the workers.
#include <optional>
#include <string>
#include <vector>

#include "vesk_server_plugins/github/helper/search.hpp"
#include "vesk_server_plugins/github/helper/search_dispatch.hpp"
#include "vesk_server_plugins/github/http/addresses.hpp"
#include "vesk_server_plugins/github/requests/issue.hpp"
#include "vesk_server_plugins/handler/handler_result.hpp"

namespace vesk_server_plugins::github::routes {

handler::HandlerResult github_search_answer(const requests::GithubSearchIssuePrRequest& request,
                                            helper::SearchType search_type, const auth::AuthenticationScheme& auth_scheme,
                                            const http::GithubAddresses& addresses);

handler::HandlerResult search_answer(helper::SearchAnswer answer);

}  // namespace vesk_server_plugins::github::routes
