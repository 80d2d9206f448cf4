#include "vesk_core/http/json_body.hpp"

#include <algorithm>
#include <string>

#include "vesk_core/exception.hpp"
#include "vesk_core/http/ascii.hpp"

namespace vesk_core::http {
namespace {

// application/json, application/<anything>+json, with or without parameters.
bool is_json_media_type(std::string_view content_type) {
    const auto semicolon = content_type.find(';');
    std::string type = ascii_lower(content_type.substr(0, semicolon));
    type.erase(std::remove_if(type.begin(), type.end(), [](char c) { return c == ' ' || c == '\t'; }), type.end());
    if (type == "application/json") return true;
    return type.rfind("application/", 0) == 0 && type.size() > 5 && type.compare(type.size() - 5, 5, "+json") == 0;
}

bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// The parser's message without its "[json.exception.parse_error.101] " tag.
std::string parse_error_text(const nlohmann::json::parse_error& error) {
    std::string text = error.what();
    if (const auto end = text.find("] "); text.rfind("[json.exception.", 0) == 0 && end != std::string::npos) {
        text.erase(0, end + 2);
    }
    return text;
}

}  // namespace

bool json_nesting_exceeds(std::string_view text, std::size_t max_depth) noexcept {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > max_depth) return true;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return false;
}

bool is_valid_utf8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t extra;
        unsigned min;
        unsigned code;
        if ((c & 0xE0) == 0xC0) {
            extra = 1; min = 0x80; code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2; min = 0x800; code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3; min = 0x10000; code = c & 0x07;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) <= extra) return false;
        for (std::size_t i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

Json parse_json_text(std::string_view text, std::size_t max_depth) {
    if (is_blank(text)) return Json();
    if (!is_valid_utf8(text)) throw VeskException("Request body is not valid UTF-8.", 400);
    if (json_nesting_exceeds(text, max_depth)) {
        throw VeskException("JSON body is nested deeper than " + std::to_string(max_depth) + " levels.", 400);
    }
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        const std::size_t offset = error.byte > 0 ? error.byte - 1 : 0;
        throw RequestValidationError(Json::array({Json{{"type", "json_invalid"},
                                                       {"loc", Json::array({"body", offset})},
                                                       {"msg", "JSON decode error"},
                                                       {"input", Json::object()},
                                                       {"ctx", Json{{"error", parse_error_text(error)}}}}}));
    } catch (const nlohmann::json::out_of_range&) {
        // The parser's message quotes the whole number, which may be megabytes long.
        throw VeskException("JSON body holds a number out of range.", 400);
    }
}

Json parse_json_body(const Request& request, std::size_t max_depth) {
    const std::string content_type = request.content_type();
    if (!is_blank(content_type) && !is_json_media_type(content_type)) {
        throw VeskException("Unsupported media type: expected application/json.", 415);
    }
    return parse_json_text(request.body(), max_depth);
}

}  // namespace vesk_core::http
