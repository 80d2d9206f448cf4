#include "vesk_server_plugins/handler/mcp/protocol/message_text.hpp"

#include <algorithm>

namespace vesk_server_plugins::handler::mcp::protocol {
namespace {

using vesk_core::Json;

// A reader over JSON text that parsed already, so it only finds where values end. Every
// step checks its bounds and gives up (ok = false) on anything it does not expect.
struct Cursor {
    std::string_view text;
    std::size_t at = 0;
    bool ok = true;

    bool done() const { return at >= text.size(); }
    char peek() const { return done() ? '\0' : text[at]; }

    void skip_blank() {
        while (!done() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    }
    bool take(char c) {
        skip_blank();
        if (peek() != c) return false;
        ++at;
        return true;
    }
    void skip_string() {
        ++at;  // the opening quote
        while (!done() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
        if (done()) ok = false;
        else ++at;
    }
    // One value: a string, a nested array or object (brackets counted outside strings),
    // or a scalar up to the next delimiter.
    std::string_view value() {
        skip_blank();
        const std::size_t start = at;
        const char first = peek();
        if (first == '"') {
            skip_string();
        } else if (first == '[' || first == '{') {
            std::size_t depth = 0;
            do {
                const char c = text[at];
                if (c == '"') {
                    skip_string();
                    continue;
                }
                if (c == '[' || c == '{') ++depth;
                if (c == ']' || c == '}') --depth;
                ++at;
            } while (ok && depth > 0 && !done());
            if (depth > 0) ok = false;
        } else {
            while (!done() && std::string_view(",]} \t\r\n").find(text[at]) == std::string_view::npos) ++at;
            if (at == start) ok = false;
        }
        return ok ? text.substr(start, at - start) : std::string_view();
    }
};

Cursor cursor_at_start(std::string_view text) {
    // The parser skips a byte order mark, so this reader does too.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    Cursor cursor{text};
    if (text.substr(0, kBom.size()) == kBom) cursor.at = kBom.size();
    return cursor;
}

bool is_number_text(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    });
}

// Whether a member name's text (quotes included) spells `name`; escapes are decoded.
bool names(std::string_view quoted, std::string_view name) {
    if (quoted.find('\\') == std::string_view::npos) return quoted.substr(1, quoted.size() - 2) == name;
    const Json decoded = Json::parse(quoted, nullptr, /*allow_exceptions=*/false);
    return decoded.is_string() && decoded.get_ref<const std::string&>() == name;
}

}  // namespace

std::vector<std::string_view> array_element_texts(std::string_view text) {
    Cursor cursor = cursor_at_start(text);
    std::vector<std::string_view> elements;
    if (!cursor.take('[')) return {};
    if (cursor.take(']')) return elements;
    do {
        elements.push_back(cursor.value());
        if (!cursor.ok) return {};
    } while (cursor.take(','));
    return cursor.take(']') ? elements : std::vector<std::string_view>{};
}

std::string_view numeric_id_text(std::string_view message_text) {
    Cursor cursor = cursor_at_start(message_text);
    if (!cursor.take('{') || cursor.take('}')) return {};
    std::string_view id;
    do {
        cursor.skip_blank();
        if (cursor.peek() != '"') return {};
        const std::string_view name = cursor.value();
        if (!cursor.ok || !cursor.take(':')) return {};
        const std::string_view value = cursor.value();
        if (!cursor.ok) return {};
        if (names(name, "id")) id = value;
    } while (cursor.take(','));
    return is_number_text(id) ? id : std::string_view();
}

std::string write_message(const Json& message, std::string_view raw_id) {
    const auto dump = [](const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
    const auto id = message.find("id");
    if (raw_id.empty() || id == message.end() || !id->is_number()) return dump(message);
    std::string text = "{";
    for (const auto& [name, value] : message.items()) {
        if (text.size() > 1) text += ',';
        text += dump(Json(name));
        text += ':';
        if (name == "id") text += raw_id;
        else text += dump(value);
    }
    text += '}';
    return text;
}

}  // namespace vesk_server_plugins::handler::mcp::protocol
