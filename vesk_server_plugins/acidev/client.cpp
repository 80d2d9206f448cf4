/*
 * Turns each tool-hub operation into one HTTP request, or a run of paged ones, and hands back the
 * hub's JSON or throws. The public methods build a path, query or body and pass them to call(),
 * which adds the key and timeout, sends, and turns a failed status into AcidevApiError. Listings
 * that may span pages go through all_pages(), which repeats call() with a growing offset. Each
 * method then checks the shape of what it reads itself, since call() accepts any readable JSON.
 * The methods are const and share only the settings fixed at construction.
 */
#include "vesk_server_plugins/acidev/client.hpp"

#include <utility>

#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/helpers/json_tree_cost.hpp"
#include "vesk_core/http_client/answer_content.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/http_client/page_walk.hpp"
#include "vesk_core/http_client/url_path.hpp"
#include "vesk_core/redaction/outside_text.hpp"

namespace vesk_server_plugins::acidev {
namespace {

namespace http = vesk_core::http_client;

// The hub's error, or the status when it gives none. A 1xx or 3xx (redirects are not
// followed) carries no error of the hub's, whatever its body says: the status names it.
std::string hub_error_text(const http::HttpResponse& response) {
    if (response.status < 400) return "HTTP " + std::to_string(response.status);
    // An error that is not a string is passed on as its JSON text: {"error": {"code": 5}} gives
    // {"code":5}. Either form goes through relayed_outside_text before it enters an exception.
    try {
        const Json body = vesk_core::helpers::read_json_text(response.body);
        if (body.is_object()) {
            const auto error = body.find("error");
            if (error != body.end()) {
                return vesk_core::redaction::relayed_outside_text(error->is_string() ? error->get<std::string>()
                                                                           : error->dump());
            }
        }
    } catch (const vesk_core::helpers::UnreadableJson&) {
    }
    // Reached when the body is unreadable, is no object or has no "error", so the caller gets a
    // text for each failed status, such as "HTTP 503".
    return "HTTP " + std::to_string(response.status);
}

}  // namespace

// Trailing slashes are dropped because each path passed to call() begins with one: a base ending
// in "/v1//" becomes "/v1", and "/apps/X" then joins it with a single slash.
AcidevClient::AcidevClient(std::string api_key, std::string base_url, std::chrono::milliseconds timeout,
                           std::size_t page_size)
    : api_key_(std::move(api_key)), base_url_(std::move(base_url)), timeout_(timeout), page_size_(page_size) {
    while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
}

// The one place where requests are sent. The status is judged before the body is read as an
// answer, so an error page that is not JSON is still reported by its status.
Json AcidevClient::call(const std::string& method, const std::string& path, const Query& query,
                        const std::optional<Json>& body) const {
    http::HttpRequest request;
    request.method = method;
    request.url = query.empty() ? base_url_ + path : http::with_query(base_url_ + path, query);
    request.timeout = timeout_;
    request.header("X-API-KEY", api_key_);
    request.header("Accept", "application/json");
    if (body) request.json(*body);
    const auto response = http::send(request);
    if (!response.ok()) throw AcidevApiError(response.status, hub_error_text(response));
    // Each call judges the kind of what it reads, in the hub's words: none is null here.
    return http::read_answer(response, http::AnswerNeeds::nothing, [](const http::AnswerFault& fault) {
        // Only an unreadable body is given an error here; for other kinds of fault the handler
        // returns without throwing.
        if (fault.kind == http::AnswerFault::Kind::unreadable) {
            throw vesk_core::OutsideAnswerError("The tool hub's answer could not be read: " + fault.error->message());
        }
    });
}

// Collects a listing page by page. With 1000 a page and 2500 items it asks at offsets 0, 1000 and
// 2000, and stops at the third page, which holds 500. With exactly 2000 items the third page is
// empty and ends it. An error on any page discards the pages already read.
std::vector<Json> AcidevClient::all_pages(const std::string& path, Query query) const {
    std::vector<Json> out;
    query.emplace_back("limit", std::to_string(page_size_));
    // Must stay the last entry: the loop rewrites the offset through query.back().
    query.emplace_back("offset", "0");
    http::PageWalk walk("The tool hub", kMaxPages);
    for (std::size_t offset = 0;; offset += page_size_) {
        query.back().second = std::to_string(offset);
        // The first page is not an advance; each later one is reported to the walk before it is
        // requested, so the walk can stop the listing without another call.
        if (offset > 0) walk.advance(query.back().second);
        const Json page = call("GET", path, query, std::nullopt);
        // Status 200 says the hub answered but the content is unusable; for a 2xx status
        // AcidevApiError gives LoggedAs an empty text.
        if (!page.is_array()) throw AcidevApiError(200, "The hub's list is not a list");
        walk.keep(vesk_core::helpers::json_tree_bytes(page));
        for (const auto& item : page) out.push_back(item);
        if (page.size() < page_size_) return out;
    }
}

std::vector<std::string> AcidevClient::list_app_configurations() const {
    std::vector<std::string> names;
    for (const auto& configuration : all_pages("/app-configurations", {})) {
        // find() is called on objects only, and the test below checks is_object() again before it
        // looks at the iterator. One malformed entry fails the whole listing.
        const auto name = configuration.is_object() ? configuration.find("app_name") : configuration.end();
        if (!configuration.is_object() || name == configuration.end() || !name->is_string()) {
            throw AcidevApiError(200, "An app configuration has no app_name");
        }
        names.push_back(name->get<std::string>());
    }
    return names;
}

Json AcidevClient::get_app(const std::string& app_name) const {
    return call("GET", "/apps/" + http::path_segment("app_name", app_name), {}, std::nullopt);
}

std::vector<Json> AcidevClient::search_functions(const std::optional<std::string>& app_name) const {
    Query query;
    // Without an app name no filter is sent, and the search covers every app.
    if (app_name) query.emplace_back("app_names", *app_name);
    query.emplace_back("format", "anthropic");
    return all_pages("/functions/search", std::move(query));
}

Json AcidevClient::execute_function(const std::string& function_name, const Json& function_input,
                                    const std::string& linked_account_owner_id) const {
    // Only a failed HTTP status throws. A function that ran and failed comes back as the hub's
    // answer, so the caller has to look at "success".
    return call("POST", "/functions/" + http::path_segment("function_name", function_name) + "/execute", {},
                Json{{"function_input", function_input}, {"linked_account_owner_id", linked_account_owner_id}});
}

std::vector<Json> AcidevClient::list_linked_accounts(const std::string& linked_account_owner_id,
                                                     const std::optional<std::string>& app_name) const {
    Query query;
    if (app_name) query.emplace_back("app_name", *app_name);
    query.emplace_back("linked_account_owner_id", linked_account_owner_id);
    // A single request without limit or offset, unlike the listings that use all_pages().
    const Json list = call("GET", "/linked-accounts", query, std::nullopt);
    if (!list.is_array()) throw AcidevApiError(200, "The hub's list is not a list");
    return std::vector<Json>(list.begin(), list.end());
}

Json AcidevClient::get_linked_account(const std::string& linked_account_id) const {
    return call("GET", "/linked-accounts/" + http::path_segment("linked_account_id", linked_account_id), {},
                std::nullopt);
}

void AcidevClient::link_no_auth(const std::string& app_name, const std::string& linked_account_owner_id) const {
    // The answer is dropped, but a failed status still throws, so a normal return means the hub
    // accepted the link.
    call("POST", "/linked-accounts/no-auth", {},
         Json{{"app_name", app_name}, {"linked_account_owner_id", linked_account_owner_id}});
}

Json AcidevClient::link_oauth2(const std::string& app_name, const std::string& linked_account_owner_id,
                               const std::string& after_link_redirect_url) const {
    const Json answer = call("GET", "/linked-accounts/oauth2",
                             {{"app_name", app_name},
                              {"linked_account_owner_id", linked_account_owner_id},
                              {"after_oauth2_link_redirect_url", after_link_redirect_url}},
                             std::nullopt);
    // Checked before the lookup below, because answer is const and indexing it cannot add a
    // missing key.
    if (!answer.is_object() || !answer.contains("url")) throw AcidevApiError(200, "The hub's link answer has no url");
    return answer["url"];
}

void AcidevClient::delete_linked_account(const std::string& linked_account_id) const {
    call("DELETE", "/linked-accounts/" + http::path_segment("linked_account_id", linked_account_id), {}, std::nullopt);
}

}  // namespace vesk_server_plugins::acidev
