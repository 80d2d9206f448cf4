#pragma once
// The outbound client's side of abandoned work (threading/abandonment.hpp): a call made
// for work that was abandoned (its caller gone, the server stopping) is refused before
// anything is sent, and a transfer in progress when it is abandoned is cut. Read by the
// HTTP client's own sources only.
#include <curl/curl.h>

namespace vesk_core::http_client::detail {

// Throws HttpClientError when the calling thread's work was abandoned; else nothing.
void refuse_if_abandoned();

// Has libcurl cut the transfer (CURLE_ABORTED_BY_CALLBACK) once the calling thread's work
// is abandoned; libcurl asks at least once a second, also while it waits for bytes.
void cut_when_abandoned(CURL* curl);

}  // namespace vesk_core::http_client::detail
