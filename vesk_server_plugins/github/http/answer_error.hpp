#pragma once
// An answer of GitHub that a record cannot read (a required member missing, a value of
// another type, a date that does not parse): GitHub failed, not the caller, so the edge
// answers 502 naming the record and the member instead of the request's 422.
#include <string>
#include <string_view>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/handler/model/model.hpp"

namespace vesk_server_plugins::github::http {

class GithubAnswerError : public vesk_core::VeskException {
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
