#include "vesk_server_plugins/github/http/answer_data.hpp"

#include <string>

#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"
#include "vesk_server_plugins/github/http/github_error.hpp"

namespace vesk_server_plugins::github::http {

vesk_core::Json answer_data(const vesk_core::http_client::HttpResponse& response, AnswerContent content) {
    if (response.status == 204 && content == AnswerContent::may_be_none) return nullptr;
    // A 204 has no content whatever bytes came (RFC 9110 15.3.5).
    if (response.status == 204 || response.body.empty()) {
        throw GithubApiError::unreadable(response.status,
                                         "GitHub answered " + std::to_string(response.status) + " with no content");
    }
    return read_github_answer(response);
}

}  // namespace vesk_server_plugins::github::http
