#pragma once
// The data of a successful answer of GitHub, REST or GraphQL alike: GitHub's JSON
// (read_github_answer: 502 for a body that cannot be read). A 2xx without a body is no
// answer to a call that needs GitHub's object or list: 502 "GitHub answered <status> with
// no content". Only a call that expects none (AnswerContent::may_be_none) takes a 204 as
// null data.
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"

namespace vesk_server_plugins::github::http {

enum class AnswerContent { needed, may_be_none };

vesk_core::Json answer_data(const vesk_core::http_client::HttpResponse& response,
                            AnswerContent content = AnswerContent::needed);

}  // namespace vesk_server_plugins::github::http
