#pragma once
// Outbound HTTP over libcurl: every call the server makes to an outside service, a
// callback URL or a local fake goes through send(). Only http and https are spoken, so a
// caller-supplied address can never reach file:// or another protocol.
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::http_client {

class DestinationPolicy;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url{};
    HeaderList headers{};
    std::string body{};
    std::chrono::milliseconds timeout{30000};
    std::chrono::milliseconds connect_timeout{10000};
    std::optional<std::pair<std::string, std::string>> basic_auth{};  // user, password
    // send() follows a redirect of a GET or HEAD (at most 5) when it leads to the same
    // origin (same_origin.hpp), so no header of the call reaches another host; any other
    // redirect is the answer. A stream follows none.
    bool follow_redirects = false;
    std::size_t max_response_bytes = 64u << 20;
    // A streamed call (open_stream) has no total time-out: it fails when fewer than
    // low_speed_bytes arrive per second for low_speed_time, so a large transfer may take
    // as long as it needs while a stalled one is still cut.
    std::size_t low_speed_bytes = 1024;
    std::chrono::seconds low_speed_time{60};
    // A PEM bundle trusted instead of the system's (tests and benchmarks that serve TLS
    // with a certificate made for the run); empty for the system's trust store.
    std::string ca_file{};
    // Opens a new connection for this call and closes it afterwards instead of reusing
    // one the pool keeps alive (a benchmark's baseline).
    bool fresh_connection = false;
    // A POST that only reads (a GraphQL query). Such a request, like one whose method is
    // idempotent (GET, HEAD, PUT, DELETE, OPTIONS), is sent again once when a kept-alive
    // connection closes before its answer begins. Any other (POST, PATCH) is sent once:
    // the far side may have acted on it, so the call fails with ClosedBeforeAnswer.
    bool only_reads = false;
    // For an address a caller gave (send() only): every address a connection is opened
    // to must be one the policy permits, else the call ends with DestinationRefused and
    // nothing is sent. Such a call opens a connection of its own, uses no proxy and
    // follows no redirect, so the address checked is the address spoken to.
    std::shared_ptr<const DestinationPolicy> destinations{};

    // Whether the request may be sent a second time (see only_reads).
    bool may_be_sent_again() const noexcept;

    HttpRequest& header(std::string name, std::string value);
    // Sets the body to the JSON text and the content type to application/json.
    HttpRequest& json(const Json& value);
    // Sets an application/x-www-form-urlencoded body.
    HttpRequest& form(const std::vector<std::pair<std::string, std::string>>& fields);
};

struct HttpResponse {
    long status = 0;
    HeaderList headers;  // names lower-cased, in arrival order
    std::string body{};

    std::optional<std::string> header(const std::string& name) const;
    bool ok() const noexcept { return status >= 200 && status < 300; }
    // The body as JSON (helpers::read_json_text); throws HttpClientError naming the fault
    // and its place when it cannot be read.
    Json json() const;
};

// The exchange did not complete: no connection, a time-out, a refused protocol, a
// response over the size limit. HTTP error statuses are responses, not this error.
class HttpClientError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    HttpClientError(const std::string& what, bool no_connection)
        : std::runtime_error(what), no_connection_(no_connection) {}

    // No connection could be opened (refused, no such host): nothing reached the peer,
    // so the call can be tried again safely.
    bool no_connection() const noexcept { return no_connection_; }

private:
    bool no_connection_ = false;
};

// The response passed the request's max_response_bytes: nothing of it is kept.
class ResponseTooLarge : public HttpClientError {
public:
    using HttpClientError::HttpClientError;
};

// A connection was refused by the request's DestinationPolicy: nothing was sent.
class DestinationRefused : public HttpClientError {
public:
    explicit DestinationRefused(const std::string& what) : HttpClientError(what, true) {}
};

// A request that is sent once met a connection that closed before any answer came: the
// outside service may have carried it out, so it is not sent again.
class ClosedBeforeAnswer : public HttpClientError {
public:
    ClosedBeforeAnswer()
        : HttpClientError(
              "HTTP request failed: the outside service closed the connection before answering; the request may have "
              "been carried out") {}
};

// Throws HttpClientError (or one of the above) when the exchange does not complete, and
// vesk_core::ServerBusy (503) when the process is at its open-file limit: no connection
// could be opened, and none was tried.
HttpResponse send(const HttpRequest& request);

// Outbound connections outlive the threads that make the calls: a call is lent a libcurl
// handle, with the connections it keeps alive, from a pool shared by all threads, and
// gives it back after (outbound_connections.hpp). What the pool keeps is set once at start
// (outbound_options.hpp).

// RFC 3986 percent-encoding of one component (unreserved characters kept).
std::string url_encode(const std::string& text);
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);
// Appends the query parameters to the URL with "?" or "&" as needed.
std::string with_query(const std::string& url, const std::vector<std::pair<std::string, std::string>>& params);
// Whether the text is an absolute http or https URL with a host, without blanks or
// control characters.
bool is_http_url(const std::string& url);

}  // namespace vesk_core::http_client
