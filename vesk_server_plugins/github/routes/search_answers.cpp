#include "vesk_server_plugins/github/routes/search_answers.hpp"

namespace vesk_server_plugins::github::routes {

using vesk_core::Json;

handler::HandlerResult github_search_answer(const requests::GithubSearchIssuePrRequest& request,
                                            helper::SearchType search_type, const auth::AuthenticationScheme& auth_scheme,
                                            const http::GithubAddresses& addresses) {
    helper::SearchOptions options;
    if (request.sort) options.sort = std::string(handler::model::enum_text(*request.sort));
    if (request.order) options.order = std::string(handler::model::enum_text(*request.order));
    options.page = request.page;
    options.per_page = request.per_page;
    auto answer = helper::github_search(request.query, search_type, auth_scheme, addresses, options);
    Json items = Json::array();
    Json total = nullptr;
    if (answer.data.is_object()) {
        if (auto it = answer.data.find("items"); it != answer.data.end()) items = std::move(*it);
        if (auto it = answer.data.find("total_count"); it != answer.data.end()) total = std::move(*it);
    }
    return handler::HandlerResult::pair(std::move(items), Json{{"total", std::move(total)}});
}

}  // namespace vesk_server_plugins::github::routes
