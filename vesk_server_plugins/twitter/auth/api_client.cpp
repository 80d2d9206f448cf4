#include "vesk_server_plugins/twitter/auth/api_client.hpp"

#include <chrono>

#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/helpers/text.hpp"
#include "vesk_core/http_client/answer_content.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/redaction/outside_text.hpp"

namespace vesk_server_plugins::twitter::auth {
namespace {

std::string parameter_name(const std::string& keyword) {
    static const std::string suffix = "_fields";
    if (keyword.size() > suffix.size() && keyword.compare(keyword.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return keyword.substr(0, keyword.size() - suffix.size()) + ".fields";
    }
    return keyword;
}

std::string parameter_value(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_array()) {
        std::string joined;
        for (const auto& item : value) {
            if (!joined.empty()) joined += ',';
            joined += item.is_string() ? item.get<std::string>() : item.dump();
        }
        return joined;
    }
    return value.dump();
}

std::string text_member(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// X's own words on a failed call: the problem's detail or title (v2), or the first
// error's message (the older form). Cut, so a long page cannot flood an error text or a log.
std::string problem_of(const std::string& body) {
    Json problem;
    try {
        problem = vesk_core::helpers::read_json_text(body);
    } catch (const vesk_core::helpers::UnreadableJson&) {
        return {};
    }
    if (!problem.is_object()) return {};
    std::string text = text_member(problem, "detail");
    if (text.empty()) text = text_member(problem, "title");
    if (text.empty()) text = text_member(problem, "error_description");
    if (text.empty()) {
        const auto errors = problem.find("errors");
        if (errors != problem.end() && errors->is_array() && !errors->empty() && (*errors)[0].is_object()) {
            text = text_member((*errors)[0], "message");
        }
    }
    return vesk_core::redaction::relayed_outside_text(text);
}

// Every text below `value`, cut to the relayed length.
void cut_texts(Json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() > vesk_core::helpers::kRelayedTextChars) value = vesk_core::redaction::relayed_outside_text(text);
        return;
    }
    if (value.is_structured()) {
        for (auto& inner : value) cut_texts(inner);
    }
}

}  // namespace

XApiClient::XApiClient(std::string bearer_token, std::string api_url, Renew renew)
    : bearer_token_(std::move(bearer_token)), api_url_(std::move(api_url)), renew_(std::move(renew)) {}

std::string XApiClient::bearer_token() const {
    std::lock_guard lock(mutex_);
    return bearer_token_;
}

std::vector<std::pair<std::string, std::string>> XApiClient::query_of(const Json& keywords) {
    std::vector<std::pair<std::string, std::string>> query;
    if (!keywords.is_object()) return query;
    for (auto it = keywords.begin(); it != keywords.end(); ++it) {
        if (it.value().is_null()) continue;
        query.emplace_back(parameter_name(it.key()), parameter_value(it.value()));
    }
    return query;
}

Json XApiClient::get(const std::string& path, const Json& keywords) const {
    return send(vesk_core::http_client::with_query(api_url_ + path, query_of(keywords)), bearer_token(),
                static_cast<bool>(renew_));
}

Json XApiClient::send(const std::string& url, const std::string& bearer_token, bool may_renew) const {
    vesk_core::http_client::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.header("Authorization", "Bearer " + bearer_token);
    request.timeout = std::chrono::seconds(30);
    request.connect_timeout = std::chrono::seconds(10);
    vesk_core::http_client::HttpResponse response;
    try {
        response = vesk_core::http_client::send(request);
    } catch (const vesk_core::http_client::HttpClientError& error) {
        throw XApiError(std::string("Request failed: ") + error.what(), 0);
    }
    if (response.status == 401 && may_renew) {
        std::string renewed = renew_(bearer_token);
        {
            std::lock_guard lock(mutex_);
            bearer_token_ = renewed;
        }
        return send(url, renewed, false);
    }
    if (!response.ok()) {
        const std::string problem = problem_of(response.body);
        throw XApiError("Request failed with code " + std::to_string(response.status) +
                            (problem.empty() ? std::string() : ": " + problem),
                        response.status);
    }
    // Every call here reads X's object, which a success without content does not carry
    // (RFC 9110 15.3.5: a 204 has none); every such failure keeps X's documented status.
    using vesk_core::http_client::AnswerFault;
    Json answer = vesk_core::http_client::read_answer(
        response, vesk_core::http_client::AnswerNeeds::object, [](const AnswerFault& fault) {
            const std::string answered = "X answered " + std::to_string(fault.status) + " with ";
            switch (fault.kind) {
                case AnswerFault::Kind::unreadable:
                    if (fault.error->fault() == vesk_core::helpers::UnreadableJson::Fault::kNotJson) {
                        throw XApiError(answered + "a body that is not JSON", fault.status);
                    }
                    throw XApiError(answered + "a body that could not be read: " + fault.error->message(),
                                    fault.status);
                case AnswerFault::Kind::not_the_kind:
                    throw XApiError(answered + "JSON that is not an object", fault.status);
                case AnswerFault::Kind::no_content:
                case AnswerFault::Kind::no_end: throw XApiError(answered + "no content", fault.status);
            }
        });
    // X's partial errors ride on a successful answer, which the caller gets as it came:
    // their texts are X's words like any other and are cut the same way.
    if (const auto errors = answer.find("errors"); errors != answer.end()) cut_texts(*errors);
    return answer;
}

}  // namespace vesk_server_plugins::twitter::auth
