#include "vesk_server_plugins/github/gql/query_data.hpp"

#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/github/gql/common.hpp"
#include "vesk_server_plugins/github/http/answer_data.hpp"
#include "vesk_server_plugins/github/http/answer_error.hpp"
#include "vesk_server_plugins/github/http/graphql_call.hpp"

namespace vesk_server_plugins::github::gql {

using vesk_core::Json;

Json gql_data_of(const vesk_core::http_client::HttpResponse& response) {
    Json result = http::answer_data(response, vesk_core::http_client::AnswerNeeds::object);
    handle_graphql_error(result);
    auto data = result.find("data");
    return data == result.end() ? Json() : std::move(*data);
}

Json query_github_gql(const auth::AuthenticationScheme& auth_scheme, const std::string& query, const Json& variables,
                      const http::GithubAddresses& addresses, const std::map<std::string, std::string>& headers) {
    return gql_data_of(http::send_github_gql(auth_scheme, query, variables, addresses, headers));
}

}  // namespace vesk_server_plugins::github::gql
