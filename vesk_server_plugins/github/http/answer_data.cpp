#include "vesk_server_plugins/github/http/answer_data.hpp"

#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"

namespace vesk_server_plugins::github::http {

vesk_core::Json answer_data(const vesk_core::http_client::HttpResponse& response) {
    if (response.status == 204) return nullptr;
    return read_github_answer(response);
}

}  // namespace vesk_server_plugins::github::http
