/*
 * Shapes two kinds of search outcome into handler results: a search run here, split into its items
 * and total, and a dispatched one that may hold no answer yet.
 */
#include "vesk_server_plugins/github/routes/search_answers.hpp"

namespace vesk_server_plugins::github::routes {

using vesk_core::Json;

handler::HandlerResult github_search_answer(const requests::GithubSearchIssuePrRequest& request,
                                            helper::SearchType search_type, const auth::AuthenticationScheme& auth_scheme,
                                            const http::GithubAddresses& addresses) {
    auto answer = helper::github_search(request, search_type, auth_scheme, addresses);
    Json items = Json::array();
    Json total = nullptr;
    if (answer.data.is_object()) {
        // Only an absent member keeps its default: one that is present is moved out as it stands,
        // even when null. An answer that is no object gives [] and null.
        if (auto it = answer.data.find("items"); it != answer.data.end()) items = std::move(*it);
        if (auto it = answer.data.find("total_count"); it != answer.data.end()) total = std::move(*it);
    }
    return handler::HandlerResult::pair(std::move(items), Json{{"total", std::move(total)}});
}

handler::HandlerResult search_answer(helper::SearchAnswer answer) {
    // Tested first because an empty answer has no pair to move from below.
    if (!answer) return handler::HandlerResult::value(Json{{"is_processing", true}});
    return handler::HandlerResult::pair(std::move(answer->first), std::move(answer->second));
}

}  // namespace vesk_server_plugins::github::routes
