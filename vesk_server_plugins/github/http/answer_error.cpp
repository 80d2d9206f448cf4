#include "vesk_server_plugins/github/http/answer_error.hpp"

namespace vesk_server_plugins::github::http {

GithubAnswerError::GithubAnswerError(std::string_view record, std::string_view member, std::string_view reason)
    : VeskException("GitHub's answer could not be read as " + std::string(record) + ": " + std::string(member) + ": " +
                        std::string(reason),
                    502),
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
