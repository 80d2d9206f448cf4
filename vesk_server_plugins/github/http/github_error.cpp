#include "vesk_server_plugins/github/http/github_error.hpp"

#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/redaction/outside_text.hpp"
#include "vesk_server_plugins/common/body_excerpt.hpp"

namespace vesk_server_plugins::github::http {
namespace {

int status_for(long github_status) {
    return github_status >= 400 && github_status < 500 ? static_cast<int>(github_status) : 502;
}

std::string text_member(const vesk_core::Json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// GitHub's texts are cut where they enter: the answer and every reader of
// github_message() see at most the relayed length. A log line names the status alone:
// GitHub's message may quote what it was sent.
// They pass the door before the cut (redaction/outside_text.hpp), once.
GithubApiError::GithubApiError(long github_status, std::string github_message, std::string documentation_url)
    : GithubApiError(Relayed{}, github_status, vesk_core::redaction::relayed_outside_text(github_message),
                     vesk_core::redaction::relayed_outside_text(documentation_url)) {}

GithubApiError::GithubApiError(Relayed, long github_status, std::string github_message, std::string documentation_url)
    : VeskException("GitHub API error " + std::to_string(github_status) + ": " + github_message,
                    status_for(github_status)),
      LoggedAs("GitHub API error " + std::to_string(github_status)),
      github_status_(github_status),
      github_message_(std::move(github_message)),
      documentation_url_(std::move(documentation_url)) {}

GithubApiError GithubApiError::from_response(const vesk_core::http_client::HttpResponse& response) {
    std::string message;
    std::string documentation;
    try {
        const auto body = vesk_core::helpers::read_json_text(response.body);
        if (body.is_object()) {
            message = text_member(body, "message");
            documentation = text_member(body, "documentation_url");
        }
    } catch (const vesk_core::helpers::UnreadableJson&) {
    }
    if (message.empty()) {
        message = response.body.empty() ? "no details" : common::body_excerpt(response.body);
    }
    return GithubApiError(response.status, std::move(message), std::move(documentation));
}

GithubApiError::GithubApiError(Unreadable, long github_status, std::string text)
    : VeskException(text, 502), LoggedAs(std::string()), github_status_(github_status), github_message_(std::move(text)) {}

GithubApiError GithubApiError::unreadable(long github_status, std::string text) {
    return GithubApiError(Unreadable{}, github_status, std::move(text));
}

}  // namespace vesk_server_plugins::github::http
