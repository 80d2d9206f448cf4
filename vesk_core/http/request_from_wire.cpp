/*
 * Splits the wire request's target at its first "?", decodes both sides and moves the headers
 * over, then stores the body as a parsed form or as raw bytes, depending on the content type.
 */
#include "vesk_core/http/request_from_wire.hpp"

#include "vesk_core/helpers/text.hpp"
#include "vesk_core/http/multipart_form_parser.hpp"

namespace vesk_core::http {
namespace {

using helpers::percent_decode;

// Each pair is cut at its first "=" only, so a value like "ab==" arrives whole.
void add_query(std::string_view query, Request& out) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        // A pair without "=", such as "flag", becomes a name with an empty value.
        const auto value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        // Decoded only after the split, so "a=b%26c" stays one pair, a with the value "b&c".
        out.add_query_param(percent_decode(pair.substr(0, eq), true), percent_decode(value, true));
    }
}

}  // namespace

std::optional<WireRefusal> fill_request(WireRequest&& wire, Request& request) {
    request.set_method(std::move(wire.method));
    const std::string_view target(wire.target);
    const auto mark = target.find('?');
    request.set_path(percent_decode(target.substr(0, mark), false));
    if (mark != std::string_view::npos) add_query(target.substr(mark + 1), request);
    // The headers go in before content_type() is asked, since it reads them; otherwise no body
    // would be taken for a form.
    for (auto& [name, value] : wire.headers) request.add_header(std::move(name), std::move(value));

    if (const auto boundary = multipart_boundary(request.content_type())) {
        auto [form, refusal] = parse_multipart_form(wire.body, *boundary);
        // A form whose boundary is empty ends here as well, as the parser refuses it.
        if (!form) return WireRefusal{400, std::string(refusal)};
        request.set_form(std::move(*form));
    } else {
        request.set_body(std::move(wire.body));
    }
    return std::nullopt;
}

}  // namespace vesk_core::http
