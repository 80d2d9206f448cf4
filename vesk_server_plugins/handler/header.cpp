#include "vesk_server_plugins/handler/header.hpp"


namespace vesk_server_plugins::handler {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

HttpHeaders::HttpHeaders(const std::vector<std::pair<std::string, std::string>>& headers) {
    headers_.reserve(headers.size());
    for (const auto& [name, value] : headers) {
        std::string key = lower(name);
        bool replaced = false;
        for (auto& entry : headers_) {
            if (entry.first == key) {
                entry.second = value;
                replaced = true;
                break;
            }
        }
        if (!replaced) headers_.emplace_back(std::move(key), value);
    }
}

std::optional<std::string> HttpHeaders::get_header(std::string_view name) const {
    const std::string key = lower(name);
    for (const auto& [stored, value] : headers_) {
        if (stored == key) return value;
    }
    return std::nullopt;
}

std::string header_field_name(std::string_view header_name) {
    while (!header_name.empty() && (header_name.front() == ' ' || header_name.front() == '\t')) header_name.remove_prefix(1);
    while (!header_name.empty() && (header_name.back() == ' ' || header_name.back() == '\t')) header_name.remove_suffix(1);
    std::string out = lower(header_name);
    for (auto& c : out) {
        if (c == '-') c = '_';
    }
    return out;
}

ExposedDefaultHeaders ExposedDefaultHeaders::from_headers(
    const std::vector<std::pair<std::string, std::string>>& headers) {
    ExposedDefaultHeaders out;
    for (const auto& [name, value] : headers) {
        const std::string field = header_field_name(name);
        if (field == "x_api_key") {
            out.x_api_key = value;
        } else if (field == "authorization") {
            out.authorization = value;
        } else if (field == "x_vesk_integration") {
            out.x_vesk_integration = value;
        } else if (field == "content_type") {
            out.content_type = value;
        } else if (field == "accept") {
            out.accept = value;
        } else if (field == "user_agent") {
            out.user_agent = value;
        } else if (field == "x_forwarded_for") {
            out.x_forwarded_for = value;
        } else if (field == "x_forwarded_proto") {
            out.x_forwarded_proto = value;
        }
    }
    return out;
}

}  // namespace vesk_server_plugins::handler
