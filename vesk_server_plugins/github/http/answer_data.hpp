#pragma once
// The data of a successful answer of GitHub, REST or GraphQL alike, read by the host's
// one reader of outside answers (http_client/answer_content.hpp) in GitHub's words, each
// a 502 GithubApiError: a 2xx without a body is no answer to a call that needs GitHub's
// object or list ("GitHub answered <status> with no content"), a body that is no readable
// JSON is read_github_answer's 502, and JSON of another kind than the call needs is
// "GitHub's answer could not be read: not <the kind> at the top level". Only a call that
// expects none (AnswerContent::may_be_none) takes an answer without content as null data.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"
#include "vesk_core/http_client/answer_content.hpp"

namespace vesk_server_plugins::github::http {

enum class AnswerContent { needed, may_be_none };

vesk_core::Json answer_data(const vesk_core::http_client::HttpResponse& response,
                            vesk_core::http_client::AnswerNeeds needs);
// needed: an object or a list; may_be_none: anything, null for no content.
vesk_core::Json answer_data(const vesk_core::http_client::HttpResponse& response,
                            AnswerContent content = AnswerContent::needed);

// The same 502 for an answer without the content `needs` asks, before a reader of its own
// (a page's tape) reads the body.
void require_answer_content(const vesk_core::http_client::HttpResponse& response,
                            vesk_core::http_client::AnswerNeeds needs);

}  // namespace vesk_server_plugins::github::http
