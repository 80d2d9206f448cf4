#pragma once
// The X API v2 client: GET requests under the v2 root with an OAuth 2.0 user access
// token as bearer token, answers as X's decoded JSON objects (data, includes, errors,
// meta as X sent them). Each call is one request: no retry, no waiting on rate limits.
//
// Keyword sets (the request models' parameter mappings) travel as X's query
// parameters: a null value is not sent, a list is its items joined by commas in order,
// a text or number as it is, and a "<kind>_fields" keyword under X's dotted name
// "<kind>.fields".
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::twitter::auth {

using vesk_core::Json;

// A call that did not give a usable answer: X answered an error status (the text names
// the status and X's own title or detail), X could not be reached, or its answer is not
// a JSON object. The text never holds the token.
class XApiError : public std::runtime_error {
public:
    XApiError(const std::string& what, long status) : std::runtime_error(what), status_(status) {}
    // X's HTTP status; 0 when no answer came.
    long status() const noexcept { return status_; }

private:
    long status_;
};

class XApiClient {
public:
    // Given the token X refused with 401, a renewed one (or an exception).
    using Renew = std::function<std::string(const std::string& refused)>;

    // With `renew` set, a 401 answer renews the token and the call is sent once more with
    // the new one (also used for the client's later calls); without it a 401 is an error.
    XApiClient(std::string bearer_token, std::string api_url, Renew renew = {});

    // GET <api root><path> with the keyword set as query; `path` is relative
    // ("tweets/search/recent"), its variable segments built by
    // vesk_core::http_client::path_segment.
    Json get(const std::string& path, const Json& keywords = Json::object()) const;

    // The query parameters of a keyword set, in its order (see above).
    static std::vector<std::pair<std::string, std::string>> query_of(const Json& keywords);

private:
    Json send(const std::string& url, const std::string& bearer_token, bool may_renew) const;
    std::string bearer_token() const;

    mutable std::mutex mutex_;
    mutable std::string bearer_token_;  // renewed at most once per refusal
    std::string api_url_;
    Renew renew_;
};

}  // namespace vesk_server_plugins::twitter::auth
