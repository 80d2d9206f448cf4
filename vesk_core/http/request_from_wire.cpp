#include "vesk_core/http/request_from_wire.hpp"

#include "vesk_core/http/multipart_form_parser.hpp"

namespace vesk_core::http {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each pair is cut at its first "=" only, so a value like "ab==" arrives whole.
void add_query(std::string_view query, Request& out) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        const auto value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        out.add_query_param(percent_decode(pair.substr(0, eq), true), percent_decode(value, true));
    }
}

}  // namespace

std::string percent_decode(std::string_view text, bool plus_as_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
            i += 2;
        } else if (c == '+' && plus_as_space) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<WireRefusal> fill_request(WireRequest&& wire, Request& request) {
    request.set_method(std::move(wire.method));
    const std::string_view target(wire.target);
    const auto mark = target.find('?');
    request.set_path(percent_decode(target.substr(0, mark), false));
    if (mark != std::string_view::npos) add_query(target.substr(mark + 1), request);
    for (auto& [name, value] : wire.headers) request.add_header(std::move(name), std::move(value));

    if (const auto boundary = multipart_boundary(request.content_type())) {
        auto [form, refusal] = parse_multipart_form(wire.body, *boundary);
        if (!form) return WireRefusal{400, std::string(refusal)};
        request.set_form(std::move(*form));
    } else {
        request.set_body(std::move(wire.body));
    }
    return std::nullopt;
}

}  // namespace vesk_core::http
