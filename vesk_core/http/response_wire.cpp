#include "vesk_core/http/response_wire.hpp"

#include <algorithm>
#include <charconv>

#include "vesk_core/http/ascii.hpp"

namespace vesk_core::http {
namespace {

bool is_framing_field(std::string_view name) noexcept {
    return iequals(name, "Content-Length") || iequals(name, "Transfer-Encoding") || iequals(name, "Connection");
}

bool safe_name(std::string_view name) noexcept {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return c > 0x20 && c < 0x7F && c != ':';
    });
}

void append_number(std::string& out, std::size_t value, int base = 10) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

void append_field(std::string& out, std::string_view name, std::string_view value) {
    out.append(name).append(": ").append(value).append("\r\n");
}

}  // namespace

std::string_view reason_phrase(int status) noexcept {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 417: return "Expectation Failed";
        case 422: return "Unprocessable Entity";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        default: break;
    }
    if (status < 200) return "Informational";
    if (status < 300) return "Success";
    if (status < 400) return "Redirection";
    if (status < 500) return "Client Error";
    return "Server Error";
}

bool status_allows_body(int status) noexcept { return status >= 200 && status != 204 && status != 304; }

bool asks_to_close(const Response& response) noexcept {
    for (const auto& [name, value] : response.headers()) {
        if (iequals(name, "Connection") && iequals(value, "close")) return true;
    }
    return false;
}

bool append_head(std::string& out, const Response& response, std::optional<std::size_t> body_length,
                 bool keep_alive, int minor_version) {
    if (!is_field_value(response.content_type())) return false;
    for (const auto& [name, value] : response.headers()) {
        if (!safe_name(name) || !is_field_value(value)) return false;
    }
    const int status = response.status();
    out.append(minor_version == 0 ? "HTTP/1.0 " : "HTTP/1.1 ");
    append_number(out, static_cast<std::size_t>(status));
    out.push_back(' ');
    out.append(reason_phrase(status)).append("\r\n");
    if (!response.content_type().empty()) append_field(out, "Content-Type", response.content_type());
    for (const auto& [name, value] : response.headers()) {
        if (!is_framing_field(name)) append_field(out, name, value);
    }
    if (status_allows_body(status)) {
        if (body_length) {
            out.append("Content-Length: ");
            append_number(out, *body_length);
            out.append("\r\n");
        } else {
            append_field(out, "Transfer-Encoding", "chunked");
        }
    }
    if (!keep_alive) append_field(out, "Connection", "close");
    else if (minor_version == 0) append_field(out, "Connection", "keep-alive");
    out.append("\r\n");
    return true;
}

void append_chunk(std::string& out, std::string_view data) {
    if (data.empty()) return;
    append_number(out, data.size(), 16);
    out.append("\r\n").append(data).append("\r\n");
}

}  // namespace vesk_core::http
