#include "vesk_server_plugins/github/http/graphql_call.hpp"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "vesk_core/helpers/json_text_write.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/auth/scheme.hpp"
#include "vesk_server_plugins/github/http/github_error.hpp"
#include "vesk_server_plugins/github/http/graphql_operation_kind.hpp"
#include "vesk_server_plugins/github/http/request_headers.hpp"

namespace vesk_server_plugins::github::http {
namespace {

using vesk_core::Json;
namespace http_client = vesk_core::http_client;

// The text of {"query": query, "variables": variables}, as dump writes it. The document,
// the longest text of the body, is written as it stands instead of being copied into a
// tree first; it is valid UTF-8 (our fixed texts, and cursors from JSON requests).
std::string graphql_body(const std::string& query, const Json& variables) {
    std::string body = R"({"query":)";
    body.reserve(query.size() + query.size() / 8 + 64);
    vesk_core::helpers::append_json_string(body, query);
    body += R"(,"variables":)";
    body += variables.is_null() ? std::string("{}") : variables.dump();
    body += '}';
    return body;
}

// A cheap check that the text can be a GraphQL document: not blank, braces and
// parentheses balanced outside strings and comments. Our documents are fixed texts, so
// a failure is a fault of ours, found before anything is sent.
void check_document(const std::string& query) {
    int braces = 0;
    int parens = 0;
    bool any_brace = false;
    for (std::size_t i = 0; i < query.size(); ++i) {
        const char c = query[i];
        if (c == '#') {
            while (i < query.size() && query[i] != '\n') ++i;
        } else if (c == '"') {
            const bool block = query.compare(i, 3, "\"\"\"") == 0;
            i += block ? 3 : 1;
            while (i < query.size()) {
                if (query[i] == '\\') {
                    i += 2;
                    continue;
                }
                if (block ? query.compare(i, 3, "\"\"\"") == 0 : query[i] == '"') break;
                if (!block && query[i] == '\n') throw std::invalid_argument("The GraphQL document has an open string");
                ++i;
            }
            if (i >= query.size()) throw std::invalid_argument("The GraphQL document has an open string");
            if (block) i += 2;
        } else if (c == '{' || c == '}') {
            any_brace = true;
            braces += c == '{' ? 1 : -1;
        } else if (c == '(' || c == ')') {
            parens += c == '(' ? 1 : -1;
        }
        if (braces < 0 || parens < 0) break;
    }
    if (!any_brace || braces != 0 || parens != 0) {
        throw std::invalid_argument("The GraphQL document is not well formed");
    }
}

// A query only reads, so a request lost on a closed connection, or answered 502-504, may
// be sent again; a mutation, or a document whose operation cannot be told, is sent once.
bool only_reads(const std::string& document) {
    return graphql_operation_kind(document) == GraphqlOperationKind::query;
}

bool worth_retrying(long status) { return status == 502 || status == 503 || status == 504; }

}  // namespace

http_client::HttpResponse send_github_gql(const auth::AuthenticationScheme& auth_scheme, const std::string& query,
                                          const Json& variables, const GithubAddresses& addresses,
                                          const std::map<std::string, std::string>& headers) {
    check_document(query);
    if (!variables.is_null() && !variables.is_object()) {
        throw std::invalid_argument("The variables of a GraphQL query must be an object");
    }
    http_client::HttpRequest request;
    request.method = "POST";
    request.url = addresses.graphql_url;
    put_header(request.headers, "Content-Type", "application/json");
    for (const auto& [name, value] : auth_scheme.to_headers()) put_header(request.headers, name, value);
    for (const auto& [name, value] : headers) put_header(request.headers, name, value);
    request.body = graphql_body(query, variables);
    request.timeout = std::chrono::seconds(GRAPHQL_TIMEOUT);
    request.connect_timeout = std::chrono::seconds(GRAPHQL_TIMEOUT);
    request.ca_file = addresses.ca_file;
    request.only_reads = only_reads(query);

    http_client::HttpResponse response;
    for (int attempt = 0;; ++attempt) {
        const bool last = attempt == GRAPHQL_RETRIES;
        try {
            response = http_client::send(request);
        } catch (const http_client::HttpClientError& error) {
            if (!error.no_connection() || last) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(100 << attempt));
            continue;
        }
        if (!request.only_reads || !worth_retrying(response.status) || last) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100 << attempt));
    }
    if (response.status < 200 || response.status >= 300) throw GithubApiError::from_response(response);
    return response;
}

}  // namespace vesk_server_plugins::github::http
