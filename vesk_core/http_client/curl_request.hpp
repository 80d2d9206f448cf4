#pragma once
// What a plain call and a streamed call set up alike on a libcurl handle: the header list
// and the options that carry the request. Read by the HTTP client's own sources only.
#include <curl/curl.h>

#include <memory>

#include "vesk_core/http_client/http_client.hpp"

namespace vesk_core::http_client::detail {

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHeaders = std::unique_ptr<curl_slist, SlistDeleter>;

// libcurl's global set-up, once per process.
void ensure_curl_initialised();

// The request's headers, and "Expect:" so that small bodies go at once instead of
// waiting for 100 Continue.
CurlHeaders build_headers(const HttpRequest& request);

// Address, protocols, no redirect followed, connect time-out, headers, method and body, basic
// authentication. The caller sets the trust (ca_store.hpp), the time limits, the callbacks
// and the decoding.
void set_request_options(CURL* curl, const HttpRequest& request, curl_slist* headers);

std::string lower_name(std::string text);

// One "Name: value" line of a response head, name lower-cased and both trimmed; false
// for the status line, the blank line and anything without a colon.
bool parse_header_line(const std::string& line, HeaderList& into);

}  // namespace vesk_core::http_client::detail
