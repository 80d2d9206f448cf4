#pragma once
// The trusted certificates of outbound TLS, read once per process. Left to itself libcurl
// parses the whole CA bundle (some 150 roots, about 55 ms of CPU) for every easy handle
// that opens its first TLS connection; here each trust is parsed once into an X509_STORE
// that every new connection shares. Read by the HTTP client's own sources only.
#include <curl/curl.h>

#include <string>

namespace vesk_core::http_client::detail {

// Has the handle's new TLS connections verify against the store of `ca_file` (empty: the
// system's trust, the bundle and the hashed folder libcurl was built with), with the same
// checks libcurl makes with its own store; the host name is still checked by libcurl. A
// bundle that cannot be read fails the connection as libcurl does
// (CURLE_SSL_CACERT_BADFILE), and is read again by the next connection. `ca_file` is
// read when a connection is opened, so it must outlive the handle's transfer.
void trust_kept_store(CURL* curl, const std::string& ca_file);

}  // namespace vesk_core::http_client::detail
