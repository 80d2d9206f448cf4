#pragma once
// The data of a successful answer of GitHub, REST or GraphQL alike: null for 204 (no
// content), else GitHub's JSON (read_github_answer: 502 for a body that cannot be read).
#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/host_fwd.hpp"

namespace vesk_server_plugins::github::http {

vesk_core::Json answer_data(const vesk_core::http_client::HttpResponse& response);

}  // namespace vesk_server_plugins::github::http
