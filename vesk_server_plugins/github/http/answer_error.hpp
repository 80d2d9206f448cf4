#pragma once
// An answer of GitHub that a record cannot read (a required member missing, a value of
// another type, a whole number beyond 64 bits, a date that does not parse): GitHub
// failed, not the caller, so the edge answers 502 naming the record and the member
// instead of the request's 422. An answer that is no readable JSON at all is the same
// 502, naming the fault and its place (read_github_answer).
#include <string>
#include <string_view>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::http {

// GitHub's answer as JSON. A body that is not readable JSON is a 502 GithubApiError
// (GithubApiError::unreadable) "GitHub's answer could not be read: <fault> at <member
// path>"; a token answer's, "GitHub's token answer could not be read: <fault>", names no
// member: a token answer's text is not ours to show, not even its keys.
vesk_core::Json read_github_answer(const vesk_core::http_client::HttpResponse& response);
vesk_core::Json read_github_token_answer(const vesk_core::http_client::HttpResponse& response);

// The same 502 for an answer a reader of its tape found unreadable (too large once read).
[[noreturn]] void raise_unreadable(const vesk_core::http_client::HttpResponse& response,
                                   const vesk_core::helpers::UnreadableJson& error);

// A GraphQL answer that is readable JSON but not the object GitHub promises, the same
// 502: "GitHub's answer could not be read: not an object at the top level".
[[noreturn]] void raise_not_an_object(const vesk_core::http_client::HttpResponse& response);

class GithubAnswerError : public vesk_core::OutsideAnswerError {
public:
    // "GitHub's answer could not be read as <record>: <member>: <reason>"
    GithubAnswerError(std::string_view record, std::string_view member, std::string_view reason);

    const std::string& record() const noexcept { return record_; }
    const std::string& member() const noexcept { return member_; }

private:
    std::string record_;
    std::string member_;
};

// Throws GithubAnswerError for the first error of a failed validation run.
[[noreturn]] void raise_answer_errors(std::string_view record, const vesk_core::Json& errors);

// `input` validated as T; a refusal is GitHub's fault (GithubAnswerError), never the
// caller's 422.
template <handler::model::Model T>
T read_answer(const vesk_core::Json& input) {
    handler::model::ValidationContext context(vesk_core::Json::array());
    T out{};
    if (!handler::model::parse_model(input, out, context) || context.has_errors()) {
        raise_answer_errors(handler::model::model_info<T>().name, context.errors_json());
    }
    return out;
}

// The same for an answer the caller gives up: its texts and lists move into the record.
template <handler::model::Model T>
T read_answer(vesk_core::Json&& input) {
    handler::model::ValidationContext context(vesk_core::Json::array());
    T out{};
    if (!handler::model::parse_model_taken(input, out, context) || context.has_errors()) {
        raise_answer_errors(handler::model::model_info<T>().name, context.errors_json());
    }
    return out;
}

}  // namespace vesk_server_plugins::github::http
