/*
 * Builds and sends one REST request to GitHub, then turns the answer into data, a status and page
 * numbers. send_request_to_github chains the steps: send_github_rest encodes the query, sets the
 * headers and throws on an error status, parse_link_header_meta reads the paging, and answer_data
 * reads the body. Query and body are checked before the send, so a bad argument costs no network
 * traffic. The helpers work on their arguments alone and share no state.
 */
#include "vesk_server_plugins/github/http/rest_call.hpp"

#include <cctype>
#include <chrono>
#include <stdexcept>

#include "vesk_core/helpers/text.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_server_plugins/auth/scheme.hpp"
#include "vesk_server_plugins/github/http/answer_data.hpp"
#include "vesk_server_plugins/github/http/github_error.hpp"
#include "vesk_server_plugins/github/http/request_headers.hpp"

namespace vesk_server_plugins::github::http {
namespace {

using vesk_core::Json;
namespace http_client = vesk_core::http_client;

// Integers and booleans become their plain text: 30 gives "30", true gives "true". A fraction,
// null, list or object throws, and the message names the parameter but not its value.
std::string query_value_text(const std::string& name, const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return value.dump();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    throw std::invalid_argument("The query parameter " + name + " is neither text nor a whole number");
}

void append_encoded(std::string& out, std::string_view text) {
    vesk_core::helpers::append_percent_encoded(out, text, true, ":");
}

// -1 marks a character that is no hex digit, which form_decode tests before it uses the value.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes form encoding: "a%2Fb+c" gives "a/b c". A "%" without two hex digits after it is kept as
// it stands, so "5%" and "%zz" come out unchanged.
std::string form_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
                   hex_digit(text[i + 2]) >= 0) {
            // For "%2F" this is 2 * 16 + 15 = 47, the byte "/". The two digits are then skipped,
            // and the loop's own step passes the "%".
            out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Drops the first and last character whatever they are: the angle brackets of an address, the
// quotes of a relation. Text shorter than two characters gives an empty view.
std::string_view strip_ends(std::string_view text) {
    if (text.size() < 2) return {};
    return text.substr(1, text.size() - 2);
}

// Reads an optional sign and digits with blanks around them: " -12 " gives -12, while "1.5", "+"
// and "" give nothing.
std::optional<std::int64_t> whole_number(std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Eighteen digits reach at most 999999999999999999, which fits std::int64_t, so the loop below
    // cannot overflow. Leading zeros count towards the eighteen.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// The first non-empty "page" value of an address's query.
std::optional<std::string> page_parameter(std::string_view address) {
    const auto question = address.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::string_view query = address.substr(question + 1);
    // A fragment is not part of the query: "?page=2#top" must give "2" and not "2#top".
    if (const auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto equals = pair.find('=');
        if (equals != std::string_view::npos && form_decode(pair.substr(0, equals)) == "page") {
            std::string value = form_decode(pair.substr(equals + 1));
            // An empty value does not end the search: "page=&page=3" gives "3".
            if (!value.empty()) return value;
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

}  // namespace

std::string_view to_string(HttpMethod method) noexcept {
    switch (method) {
        case HttpMethod::GET: return "GET";
        case HttpMethod::POST: return "POST";
        case HttpMethod::PUT: return "PUT";
        case HttpMethod::PATCH: return "PATCH";
        case HttpMethod::DELETE: return "DELETE";
    }
    // Reached only by a value that is none of the enumerators.
    return "GET";
}

// An object without entries gives an empty text, and send_github_rest then adds no "?". A page of
// 2 followed by a q of "is:open a/b" gives "page=2&q=is:open+a%2Fb".
std::string encode_github_query(const Json& params) {
    if (!params.is_object()) throw std::invalid_argument("The query parameters must be an object");
    std::string out;
    for (const auto& [name, value] : params.items()) {
        const std::string text = query_value_text(name, value);
        if (!out.empty()) out.push_back('&');
        append_encoded(out, name);
        out.push_back('=');
        append_encoded(out, text);
    }
    return out;
}

// A header with page=2 for "next" and page=9 for "last" gives {"last": 9, "next": 2}. An absent or
// empty header gives an empty map.
std::map<std::string, std::int64_t> parse_link_header_meta(const std::optional<std::string>& link_header) {
    std::map<std::string, std::int64_t> pages;
    if (!link_header || link_header->empty()) return pages;
    std::string_view rest = *link_header;
    while (true) {
        const auto comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        const auto semicolon = piece.find(';');
        // An element must hold exactly one ";". With none, or with a second parameter after the
        // relation, reading ends here.
        if (semicolon == std::string_view::npos || piece.find(';', semicolon + 1) != std::string_view::npos) break;
        const std::string_view address = strip_ends(trim(piece.substr(0, semicolon)));
        const std::string_view relation_part = trim(piece.substr(semicolon + 1));
        const auto equals = relation_part.find('=');
        if (equals == std::string_view::npos) break;
        // From rel="next" this keeps "next" with its quotes, cuts it at a further "=" if there is
        // one, and then strips the quotes.
        std::string_view relation = relation_part.substr(equals + 1);
        relation = relation.substr(0, relation.find('='));
        relation = strip_ends(relation);
        // An address without a page is passed over and reading goes on, but a page that is not a
        // whole number ends it. A relation met twice keeps its later page.
        if (const auto page = page_parameter(address)) {
            const auto number = whole_number(*page);
            if (!number) break;
            pages[std::string(relation)] = *number;
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return pages;
}

http_client::HttpResponse send_github_rest(const auth::AuthenticationScheme& authentication_scheme,
                                           std::string_view path, const Json& params, const Json& body,
                                           const GithubAddresses& addresses, const RestOptions& options) {
    // Encoded first because it throws for parameters of the wrong sort, before a request is built.
    const std::string query = encode_github_query(params);
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);

    http_client::HttpRequest request;
    request.method = std::string(to_string(options.method));
    request.url = addresses.api_url + "/" + std::string(path);
    if (!query.empty()) request.url += "?" + query;
    put_header(request.headers, "Accept", options.accept);
    put_header(request.headers, "X-GitHub-Api-Version", options.api_version);
    // Must follow the two headers above, as put_header lets the later entry win.
    for (const auto& [name, value] : authentication_scheme.to_headers()) put_header(request.headers, name, value);
    if (body.is_object() && !body.empty()) {
        request.body = body.dump();
        put_header(request.headers, "Content-Type", "application/json");
    } else if (!body.is_null() && !(body.is_object() && body.empty())) {
        // Reached by a list, a text, a number or a boolean, even an empty list; null and an empty
        // object are sent as no body.
        throw std::invalid_argument("The body of a GitHub request must be an object");
    }
    request.connect_timeout = std::chrono::seconds(DEFAULT_REQUEST_TIMEOUT);
    request.timeout = std::chrono::seconds(2 * DEFAULT_REQUEST_TIMEOUT);
    request.ca_file = addresses.ca_file;

    auto response = http_client::send(request);
    // Redirects are not followed, so a 1xx or 3xx that reaches here is no answer at all.
    if (!response.ok()) throw GithubApiError::from_response(response);
    return response;
}

Json rest_data_of(const http_client::HttpResponse& response, http_client::AnswerNeeds needs) {
    return answer_data(response, needs);
}

GithubAPIResponse send_request_to_github(const auth::AuthenticationScheme& authentication_scheme, std::string_view path,
                                         const Json& params, const Json& body, const GithubAddresses& addresses,
                                         const RestOptions& options) {
    const auto response = send_github_rest(authentication_scheme, path, params, body, addresses, options);
    // Without a "Link" header the map is empty, so a single page of results carries no relations.
    auto pages = parse_link_header_meta(response.header("link"));
    return GithubAPIResponse(answer_data(response, options.content), response.status, std::move(pages));
}

}  // namespace vesk_server_plugins::github::http
