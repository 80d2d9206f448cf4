#pragma once
// One answer of GitHub's REST API: the parsed body, the status and the page numbers of
// its "Link" header by relation ("first", "prev", "next", "last"). The record stands
// with the REST call that makes it (http/api_response); the records name it here.
#include "vesk_server_plugins/github/http/api_response.hpp"

namespace vesk_server_plugins::github::entities {

using http::GithubAPIResponse;

}  // namespace vesk_server_plugins::github::entities
