#include "vesk_server_plugins/handler/header.hpp"

#include "vesk_core/http/ascii.hpp"

namespace vesk_server_plugins::handler {

HttpHeaders::HttpHeaders(const std::vector<std::pair<std::string, std::string>>& headers) {
    headers_.reserve(headers.size());
    index_.reserve(headers.size());
    for (const auto& [name, value] : headers) {
        std::string key = vesk_core::http::ascii_lower(name);
        const auto [place, added] = index_.try_emplace(key, headers_.size());
        if (added) {
            headers_.emplace_back(std::move(key), value);
        } else {
            headers_[place->second].second = value;
        }
    }
}

std::optional<std::string> HttpHeaders::get_header(std::string_view name) const {
    const auto found = index_.find(vesk_core::http::ascii_lower(name));
    if (found == index_.end()) return std::nullopt;
    return headers_[found->second].second;
}

ExposedDefaultHeaders ExposedDefaultHeaders::from_headers(const HttpHeaders& headers) {
    ExposedDefaultHeaders out;
    out.x_api_key = headers.get_header("x-api-key").value_or("");
    out.authorization = headers.authorization();
    out.x_vesk_integration = headers.get_header("x-vesk-integration");
    out.content_type = headers.content_type();
    out.accept = headers.accept();
    out.user_agent = headers.get_header("user-agent");
    out.x_forwarded_for = headers.get_header("x-forwarded-for");
    out.x_forwarded_proto = headers.get_header("x-forwarded-proto");
    return out;
}

ExposedDefaultHeaders ExposedDefaultHeaders::from_headers(
    const std::vector<std::pair<std::string, std::string>>& headers) {
    return from_headers(HttpHeaders(headers));
}

}  // namespace vesk_server_plugins::handler
