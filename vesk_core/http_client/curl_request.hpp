#pragma once
// What a plain call and a streamed call set up alike on a libcurl handle: the header list
// and the options that carry the request. Read by the HTTP client's own sources only.
#include <curl/curl.h>

#include <memory>
#include <string>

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
// authentication; the request's credentials are noted with the calling thread's call
// first (request_credentials.hpp), so every road out, a stream's too, passes there. The caller sets the trust (ca_store.hpp), the time limits, the callbacks
// and the decoding.
void set_request_options(CURL* curl, const HttpRequest& request, curl_slist* headers);

// What the open-socket callback needs and tells: the policy of a guarded call (none:
// every address), the first address it refused, and whether the process was at its
// open-file limit.
struct SocketOpening {
    const DestinationPolicy* policy = nullptr;
    std::string refused;  // the first address refused, as text
    bool out_of_descriptors = false;
};
// Every connection the handle opens goes through `opening`, which must outlive the transfer.
void watch_socket_opening(CURL* curl, SocketOpening& opening);

std::string lower_name(std::string text);

// One "Name: value" line of a response head, name lower-cased and both trimmed; false
// for the status line, the blank line and anything without a colon.
bool parse_header_line(const std::string& line, HeaderList& into);

}  // namespace vesk_core::http_client::detail
