#include "vesk_server_plugins/github/http/answer_data.hpp"

#include <string>

#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"
#include "vesk_server_plugins/github/http/github_error.hpp"

namespace vesk_server_plugins::github::http {
namespace {

using vesk_core::http_client::AnswerFault;
using vesk_core::http_client::AnswerNeeds;

vesk_core::http_client::AnswerFailure github_failure(const vesk_core::http_client::HttpResponse& response) {
    return [&response](const AnswerFault& fault) {
        switch (fault.kind) {
            case AnswerFault::Kind::unreadable: raise_unreadable(response, *fault.error);
            case AnswerFault::Kind::not_the_kind:
                if (fault.needs == AnswerNeeds::object) raise_not_an_object(response);
                throw GithubApiError::unreadable(
                    fault.status, std::string("GitHub's answer could not be read: ") +
                                      (fault.needs == AnswerNeeds::list ? "not a list" : "not an object or a list") +
                                      " at the top level");
            case AnswerFault::Kind::no_content:
            case AnswerFault::Kind::no_end:
                throw GithubApiError::unreadable(fault.status,
                                                 "GitHub answered " + std::to_string(fault.status) + " with no content");
        }
    };
}

}  // namespace

vesk_core::Json answer_data(const vesk_core::http_client::HttpResponse& response, AnswerNeeds needs) {
    return vesk_core::http_client::read_answer(response, needs, github_failure(response));
}

vesk_core::Json answer_data(const vesk_core::http_client::HttpResponse& response, AnswerContent content) {
    return answer_data(response, content == AnswerContent::may_be_none ? AnswerNeeds::nothing : AnswerNeeds::object_or_list);
}

void require_answer_content(const vesk_core::http_client::HttpResponse& response, AnswerNeeds needs) {
    vesk_core::http_client::require_content(response, needs, github_failure(response));
}

}  // namespace vesk_server_plugins::github::http
