#include "vesk_server_plugins/google/oauth/api_client.hpp"

#include <algorithm>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/http_client/answer_content.hpp"
#include "vesk_core/http_client/url_path.hpp"
#include "vesk_core/log/log.hpp"
#include "vesk_server_plugins/google/oauth/answer_without_content.hpp"
#include "vesk_server_plugins/google/oauth/google_errors.hpp"

namespace vesk_server_plugins::google::oauth {
namespace {

namespace http = vesk_core::http_client;
using vesk_core::Json;

std::string query_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    return value.dump();
}

// Fills "{name}" pieces from `params` and returns the path; the used names leave `query`.
// Each piece is one segment: a value that would not stay one (empty, a dot segment) is
// refused naming the parameter, whoever left it unchecked.
std::string expand_path(const std::string& path, const Json& params, std::vector<std::string>& used) {
    std::string out;
    std::size_t pos = 0;
    while (pos < path.size()) {
        const auto open = path.find('{', pos);
        if (open == std::string::npos) {
            out += path.substr(pos);
            break;
        }
        const auto close = path.find('}', open);
        if (close == std::string::npos) throw std::invalid_argument("Unclosed parameter in path " + path);
        out += path.substr(pos, open - pos);
        const std::string name = path.substr(open + 1, close - open - 1);
        const auto it = params.is_object() ? params.find(name) : params.end();
        if (it == params.end() || it->is_null()) {
            throw vesk_core::ValueError("Missing required parameter \"" + name + "\"");
        }
        out += http::path_segment(name, query_text(*it));
        used.push_back(name);
        pos = close + 1;
    }
    return out;
}

void add_query(std::vector<std::pair<std::string, std::string>>& query, const std::string& name, const Json& value) {
    if (value.is_null()) return;
    if (value.is_array()) {
        for (const auto& item : value) add_query(query, name, item);
        return;
    }
    query.emplace_back(name, query_text(value));
}

// An error answer is read to report Google's message; more than this is not a message.
constexpr std::size_t kErrorBodyLimit = 1u << 20;

http::HttpRequest request_for(const GoogleApiClient& client, const ApiCall& call, const std::string& token) {
    http::HttpRequest request;
    request.method = call.method;
    request.url = client.url_for(call);
    request.header("Authorization", "Bearer " + token);
    request.header("Accept", "application/json");
    for (const auto& [name, value] : call.headers) request.header(name, value);
    if (call.json_body) {
        request.json(*call.json_body);
    } else if (call.raw_body) {
        request.body = *call.raw_body;
        if (!call.content_type.empty()) request.header("Content-Type", call.content_type);
    }
    return request;
}

http::HttpResponse send_once(const GoogleApiClient& client, const ApiCall& call, const std::string& token) {
    return http::send(request_for(client, call, token));
}

// Google's words for a success without what the call needs.
http::AnswerFailure google_failure(const std::string& api) {
    return [&api](const http::AnswerFault& fault) {
        switch (fault.kind) {
            case http::AnswerFault::Kind::unreadable:
                if (fault.error->fault() == vesk_core::helpers::UnreadableJson::Fault::kNotJson) {
                    throw vesk_core::OutsideAnswerError("Google's " + api + " API answered something that is not JSON.");
                }
                throw vesk_core::OutsideAnswerError("Google's " + api +
                                                    " API answer could not be read: " + fault.error->message());
            case http::AnswerFault::Kind::not_the_kind: throw AnswerWithoutContent::not_an_object(api, fault.status);
            case http::AnswerFault::Kind::no_content:
            case http::AnswerFault::Kind::no_end: throw AnswerWithoutContent(api, fault.status);
        }
    };
}

void log_renewal(const GoogleApiClient& client) {
    vesk_core::log::get("google.api")->debug("Google {} {} answered 401; renewing the access token once.",
                                             client.name(), client.version());
}

}  // namespace

GoogleApiClient::GoogleApiClient(std::string name, std::string version, std::shared_ptr<Credentials> credentials)
    : name_(std::move(name)), version_(std::move(version)), credentials_(std::move(credentials)) {
    if (!credentials_) throw std::invalid_argument("A Google API client needs credentials");
    base_url_ = credentials_->addresses().api_base_url(name_, version_);
    upload_url_ = credentials_->addresses().upload_base_url(name_, version_);
}

std::string GoogleApiClient::url_for(const ApiCall& call) const {
    std::vector<std::string> used;
    const std::string path = call.absolute_url.empty() ? expand_path(call.path, call.params, used) : std::string();
    std::vector<std::pair<std::string, std::string>> query;
    if (call.params.is_object()) {
        for (const auto& [name, value] : call.params.items()) {
            if (std::find(used.begin(), used.end(), name) == used.end()) add_query(query, name, value);
        }
    }
    if (!call.absolute_url.empty()) return http::with_query(call.absolute_url, query);
    return http::with_query((call.upload ? upload_url_ : base_url_) + path, query);
}

http::HttpResponse GoogleApiClient::execute_raw(const ApiCall& call) const {
    auto response = send_once(*this, call, credentials_->token());
    if (response.status == 401 && credentials_->can_refresh()) {
        log_renewal(*this);
        credentials_->refresh();
        response = send_once(*this, call, credentials_->token());
    }
    if (!response.ok()) throw GoogleApiError::from_response(response);
    http::require_content(response, call.needs, google_failure(name_));
    return response;
}

http::HttpStream GoogleApiClient::execute_stream(const ApiCall& call) const {
    auto stream = http::open_stream(request_for(*this, call, credentials_->token()));
    if (stream.status() == 401 && credentials_->can_refresh()) {
        log_renewal(*this);
        credentials_->refresh();
        stream = http::open_stream(request_for(*this, call, credentials_->token()));  // the refused one closes
    }
    if (!stream.ok()) throw GoogleApiError::from_response(stream.into_response(kErrorBodyLimit));
    http::require_content(stream.status(), call.needs, google_failure(name_));
    return stream;
}

Json GoogleApiClient::execute(const ApiCall& call) const {
    Json answer = http::read_answer(execute_raw(call), call.needs, google_failure(name_));
    return answer.is_null() ? Json::object() : answer;
}

GoogleApiResource::GoogleApiResource(std::shared_ptr<const GoogleApiClient> client, std::string path)
    : client_(std::move(client)), path_(std::move(path)) {}

ApiCall GoogleApiResource::call(std::string method, const Json& params, const std::string& method_path) const {
    ApiCall call;
    call.method = std::move(method);
    call.path = method_path.empty() ? path_ : path_ + "/" + method_path;
    call.params = params.is_null() ? Json::object() : params;
    return call;
}

Json GoogleApiResource::get(const Json& params, const std::string& method_path) const {
    return client_->execute(call("GET", params, method_path));
}

ApiCall GoogleApiResource::call_with_body(std::string method, const Json& params, const std::optional<Json>& body,
                                          const std::string& method_path) const {
    auto request = call(std::move(method), params, method_path);
    request.json_body = body;
    return request;
}

Json GoogleApiResource::post(const Json& params, const std::optional<Json>& body, const std::string& method_path) const {
    return client_->execute(call_with_body("POST", params, body, method_path));
}

Json GoogleApiResource::patch(const Json& params, const std::optional<Json>& body,
                              const std::string& method_path) const {
    return client_->execute(call_with_body("PATCH", params, body, method_path));
}

Json GoogleApiResource::put(const Json& params, const std::optional<Json>& body, const std::string& method_path) const {
    return client_->execute(call_with_body("PUT", params, body, method_path));
}

Json GoogleApiResource::del(const Json& params, const std::string& method_path) const {
    auto request = call("DELETE", params, method_path);
    request.needs = http::AnswerNeeds::nothing;
    return client_->execute(request);
}

void GoogleApiResource::post_unread(const Json& params, const std::optional<Json>& body,
                                    const std::string& method_path) const {
    auto request = call_with_body("POST", params, body, method_path);
    request.needs = http::AnswerNeeds::nothing;
    client_->execute(request);
}

}  // namespace vesk_server_plugins::google::oauth
