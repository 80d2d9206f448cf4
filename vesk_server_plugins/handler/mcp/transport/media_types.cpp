/*
 * Reads the Accept and Content-Type headers by splitting them into views, comparing media names
 * without regard to case. choose_reply_format collects what the whole Accept list admits and only
 * then picks, so the order of entries does not matter.
 */
#include "vesk_server_plugins/handler/mcp/transport/media_types.hpp"

#include <cctype>
#include <string>

#include "vesk_core/helpers/text.hpp"

namespace vesk_server_plugins::handler::mcp::transport {
namespace {

namespace helpers = vesk_core::helpers;

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A media range refused with "q=0" (or 0.0, 0.00 ...).
bool has_zero_quality(std::string_view parameters) {
    // The first parameter named q decides: "q=0.00" gives true, "q=0.5" stops at the 5 and gives
    // false. A name that merely starts with q, such as "quality=0", is passed over.
    while (!parameters.empty()) {
        const auto semicolon = parameters.find(';');
        auto parameter = helpers::trim_view(parameters.substr(0, semicolon));
        // The npos case needs its own branch: npos + 1 wraps to 0, nothing would be removed and
        // the loop would not end.
        parameters.remove_prefix(semicolon == std::string_view::npos ? parameters.size() : semicolon + 1);
        if (parameter.size() < 2 || std::tolower(static_cast<unsigned char>(parameter[0])) != 'q') continue;
        parameter = helpers::trim_view(parameter.substr(1));
        if (parameter.empty() || parameter.front() != '=') continue;
        const auto value = helpers::trim_view(parameter.substr(1));
        if (value.empty() || value.front() != '0') return false;
        for (char c : value.substr(1)) {
            if (c != '.' && c != '0') return false;
        }
        return true;
    }
    return false;
}

}  // namespace

std::optional<ReplyFormat> choose_reply_format(std::optional<std::string_view> accept) {
    // A blank header is treated like an absent one.
    if (!accept || helpers::trim_view(*accept).empty()) return ReplyFormat::kJson;
    bool json = false;
    bool event_stream = false;
    std::string_view rest = *accept;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const auto range = rest.substr(0, comma);
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        const auto semicolon = range.find(';');
        const auto media = helpers::trim_view(range.substr(0, semicolon));
        // A refused range is skipped whole, so it admits neither format.
        if (semicolon != std::string_view::npos && has_zero_quality(range.substr(semicolon + 1))) continue;
        if (iequals(media, "application/json") || iequals(media, "application/*") || iequals(media, "*/*")) {
            json = true;
        }
        if (iequals(media, "text/event-stream") || iequals(media, "text/*")) event_stream = true;
    }
    // JSON wins whenever it is admitted, whatever the weights: "text/event-stream,
    // application/json;q=0.1" gives JSON.
    if (json) return ReplyFormat::kJson;
    if (event_stream) return ReplyFormat::kEventStream;
    return std::nullopt;
}

bool is_json_content_type(std::optional<std::string_view> content_type) {
    if (!content_type) return false;
    // Cuts off the parameters, so "application/json; charset=utf-8" compares as
    // "application/json".
    const auto media = helpers::trim_view(content_type->substr(0, content_type->find(';')));
    return iequals(media, "application/json");
}

}  // namespace vesk_server_plugins::handler::mcp::transport
