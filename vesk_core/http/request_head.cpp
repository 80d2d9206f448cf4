/*
 * Checks a parsed head against the header rules, then copies it into the application's request.
 * The headers are walked twice, first to check and then to copy, so a refusal leaves the target
 * request untouched. Query pairs are read from the raw target, not from the library's own split.
 */
#include "vesk_core/http/request_head.hpp"

#include <httplib.h>

#include <array>
#include <string>
#include <string_view>

#include "vesk_core/http/ascii.hpp"
#include "vesk_core/http/error_responses.hpp"

namespace vesk_core::http {
namespace {

bool added_by_library(std::string_view name) {
    static constexpr std::array<std::string_view, 4> kNames = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                                                "LOCAL_PORT"};
    for (const auto known : kNames) {
        if (name == known) return true;
    }
    return false;
}

// The library cuts a query pair at every "=" and keeps two pieces, so "state=ab==" would
// arrive as "ab": the pairs are read from the target here, each cut at its first "=".
void copy_query(const std::string& target, Request& out) {
    const auto mark = target.find('?');
    if (mark == std::string::npos) return;
    std::string_view query(target);
    query.remove_prefix(mark + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Passes over the empty piece in "a=1&&b=2".
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        const std::string name(pair.substr(0, eq));
        // In "state=ab==" eq is 5, so the value is all of "ab=="; a pair without "=" gets an empty
        // value.
        const std::string value(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        // Decoding comes after the cuts, so an encoded "&" or "=" stays inside its name or value.
        out.add_query_param(httplib::detail::decode_url(name, true), httplib::detail::decode_url(value, true));
    }
}

}  // namespace

std::optional<Response> copy_request_head(const httplib::Request& in, Request& out, std::size_t max_headers) {
    std::size_t count = 0;
    for (const auto& [name, value] : in.headers) {
        if (added_by_library(name)) continue;
        // With max_headers at 2 the third counted header is refused; the library's own names are
        // passed over before the count.
        if (++count > max_headers) return detail_response(431, "Request Header Fields Too Large");
        if (!is_token(name)) return detail_response(400, "Malformed header field name.");
    }
    out.set_method(in.method);
    out.set_path(in.path);
    for (const auto& [name, value] : in.headers) {
        if (!added_by_library(name)) out.add_header(name, value);
    }
    copy_query(in.target, out);
    out.set_remote(in.remote_addr, in.remote_port);
    return std::nullopt;
}

}  // namespace vesk_core::http
