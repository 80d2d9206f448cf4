#include "vesk_core/http_client/same_origin.hpp"

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "vesk_core/http_client/curl_request.hpp"

namespace vesk_core::http_client {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

std::optional<std::string> part_of(CURLU* url, CURLUPart part, unsigned int flags) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK) return std::nullopt;
    const std::unique_ptr<char, TextDeleter> text(raw);
    return std::string(text.get());
}

// libcurl's reading of the address, as it would connect to it.
std::optional<Origin> origin_of(const std::string& address) {
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto scheme = part_of(url.get(), CURLUPART_SCHEME, 0);
    auto host = part_of(url.get(), CURLUPART_HOST, 0);
    auto port = part_of(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    return Origin{detail::lower_name(*scheme), detail::lower_name(*host), std::move(*port)};
}

}  // namespace

bool same_origin(const std::string& a, const std::string& b) {
    const auto first = origin_of(a);
    const auto second = origin_of(b);
    return first && second && *first == *second;
}

}  // namespace vesk_core::http_client
