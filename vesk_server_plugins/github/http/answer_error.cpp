#include "vesk_server_plugins/github/http/answer_error.hpp"

#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/http/github_error.hpp"

namespace vesk_server_plugins::github::http {

namespace {
constexpr const char* kGithubUnreadable = "GitHub's answer could not be read: ";
}  // namespace

vesk_core::Json read_github_answer(const vesk_core::http_client::HttpResponse& response) {
    try {
        return vesk_core::helpers::read_json_text(response.body);
    } catch (const vesk_core::helpers::UnreadableJson& error) {
        raise_unreadable(response, error);
    }
}

void raise_unreadable(const vesk_core::http_client::HttpResponse& response,
                      const vesk_core::helpers::UnreadableJson& error) {
    throw GithubApiError::unreadable(response.status, kGithubUnreadable + error.message());
}

vesk_core::Json read_github_token_answer(const vesk_core::http_client::HttpResponse& response) {
    try {
        return vesk_core::helpers::read_json_text(response.body);
    } catch (const vesk_core::helpers::UnreadableJson& error) {
        throw GithubApiError::unreadable(response.status,
                                         "GitHub's token answer could not be read: " + error.fault_text());
    }
}

void raise_not_an_object(const vesk_core::http_client::HttpResponse& response) {
    throw GithubApiError::unreadable(response.status, std::string(kGithubUnreadable) + "not an object at the top level");
}

GithubAnswerError::GithubAnswerError(std::string_view record, std::string_view member, std::string_view reason)
    : OutsideAnswerError("GitHub's answer could not be read as " + std::string(record) + ": " + std::string(member) +
                         ": " + std::string(reason)),
      record_(record),
      member_(member) {}

void raise_answer_errors(std::string_view record, const vesk_core::Json& errors) {
    std::string member;
    std::string reason = "not readable";
    if (errors.is_array() && !errors.empty()) {
        const auto& first = errors.front();
        for (const auto& step : first.value("loc", vesk_core::Json::array())) {
            if (!member.empty()) member += '.';
            member += step.is_string() ? step.get<std::string>() : step.dump();
        }
        reason = first.value("msg", reason);
    }
    throw GithubAnswerError(record, member.empty() ? "(record)" : member, reason);
}

}  // namespace vesk_server_plugins::github::http
