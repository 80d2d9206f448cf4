#include "vesk_core/helpers/json.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "vesk_core/crypto/encoding.hpp"
#include "vesk_core/helpers/json_text_write.hpp"

namespace vesk_core::helpers {
namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return is_upper(c) ? char(c - 'A' + 'a') : c; }

// Decodes one UTF-8 sequence at `i`; returns the code point and advances `i`, or -1.
long decode_utf8(std::string_view bytes, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = 0;
    long code = 0;
    long minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return -1;
    }
    if (i + std::size_t(length) > bytes.size()) return -1;
    for (int k = 1; k < length; ++k) {
        const unsigned char next = byte(i + std::size_t(k));
        if ((next & 0xC0) != 0x80) return -1;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
    i += std::size_t(length);
    return code;
}

void append_escape(std::string& out, unsigned unit) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", unit);
    out += buffer;
}

void dump_string(std::string& out, const std::string& text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            ++i;
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (byte < 0x20) {
                        append_escape(out, byte);
                    } else {
                        out += c;
                    }
            }
            continue;
        }
        const long code = decode_utf8(text, i);
        if (code < 0) throw std::invalid_argument("JSON text holds a string that is not valid UTF-8");
        if (code >= 0x10000) {
            const long v = code - 0x10000;
            append_escape(out, unsigned(0xD800 + (v >> 10)));
            append_escape(out, unsigned(0xDC00 + (v & 0x3FF)));
        } else {
            append_escape(out, unsigned(code));
        }
    }
    out += '"';
}

void dump(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) out += ", ";
                first = false;
                dump_string(out, it.key());
                out += ": ";
                dump(out, it.value());
            }
            out += '}';
            break;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& item : value) {
                if (!first) out += ", ";
                first = false;
                dump(out, item);
            }
            out += ']';
            break;
        }
        case Json::value_t::string:
            dump_string(out, value.get_ref<const std::string&>());
            break;
        case Json::value_t::number_float: {
            // nlohmann writes non-finite numbers as null; the stored form keeps them.
            const double number = value.get<double>();
            if (std::isnan(number)) {
                out += "NaN";
            } else if (std::isinf(number)) {
                out += number > 0 ? "Infinity" : "-Infinity";
            } else {
                out += value.dump();
            }
            break;
        }
        default:
            out += value.dump();
    }
}

std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> steps;
    std::size_t start = 0;
    while (true) {
        const auto dot = path.find('.', start);
        steps.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return steps;
}

// A tree of the selected paths: a node marked `whole` keeps everything below it.
struct PathNode {
    bool whole = false;
    std::vector<std::string> names;
    std::vector<PathNode> nodes;  // nodes[i] is the step names[i]

    PathNode& child(const std::string& name) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return nodes[i];
        names.push_back(name);
        nodes.emplace_back();
        return nodes.back();
    }
    const PathNode* find(const std::string& name) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return &nodes[i];
        return nullptr;
    }
};

// Applies `node` to `data`; an empty optional means "nothing selected here".
std::optional<Json> select_paths(const Json& data, const PathNode& node) {
    if (node.whole) return data;
    if (data.is_object()) {
        Json result = Json::object();
        for (auto it = data.begin(); it != data.end(); ++it) {
            const PathNode* below = node.find(it.key());
            if (below == nullptr) continue;
            if (auto selected = select_paths(it.value(), *below)) result[it.key()] = std::move(*selected);
        }
        return result;
    }
    if (data.is_array()) {
        Json result = Json::array();
        for (const auto& item : data) {
            if (auto selected = select_paths(item, node)) result.push_back(std::move(*selected));
        }
        return result;
    }
    return std::nullopt;
}

}  // namespace

// The JSON writer's scan, a block at a time where the text is ASCII: the same rule as
// decode_utf8's.
bool is_valid_utf8(std::string_view bytes) { return is_json_utf8(bytes); }

Json to_dict(const Json& data) { return data; }

Json to_dict(const std::string& bytes) {
    if (is_valid_utf8(bytes)) return Json(bytes);
    return Json(crypto::base64_encode(bytes));
}

Json to_dict(const char* bytes) { return to_dict(std::string(bytes == nullptr ? "" : bytes)); }

Json to_dict(const std::vector<std::uint8_t>& bytes) { return to_dict(std::string(bytes.begin(), bytes.end())); }

std::string to_snake_case(std::string_view key) {
    std::string out;
    out.reserve(key.size() + 4);
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        if (c == '-' || c == ' ') c = '_';
        if (is_upper(c) && i > 0 && !out.empty() && out.back() != '_') {
            const char previous = key[i - 1];
            const bool after_word = is_lower(previous) || is_digit(previous) || (static_cast<unsigned char>(previous) >= 0x80);
            const bool ends_acronym = is_upper(previous) && i + 1 < key.size() && is_lower(key[i + 1]);
            if (after_word || ends_acronym) out += '_';
        }
        out += to_lower(c);
    }
    return out;
}

Json convert_keys_to_snake_case(const Json& data) {
    Json copy = data;
    convert_keys_to_snake_case_in_place(copy);
    return copy;
}

bool is_snake_case_already(std::string_view key) {
    for (const char c : key) {
        if (c == '-' || c == ' ' || is_upper(c)) return false;
    }
    return true;
}

void convert_keys_to_snake_case_in_place(Json& data) {
    if (data.is_array()) {
        for (auto& item : data) convert_keys_to_snake_case_in_place(item);
        return;
    }
    if (!data.is_object()) return;
    bool keys_change = false;
    for (auto it = data.begin(); it != data.end(); ++it) {
        convert_keys_to_snake_case_in_place(it.value());
        keys_change = keys_change || !is_snake_case_already(it.key());
    }
    if (!keys_change) return;
    // Rebuilt through operator[] so that, of two keys with one snake form, the later value
    // wins at the position of the first.
    Json result = Json::object();
    for (auto it = data.begin(); it != data.end(); ++it) result[to_snake_case(it.key())] = std::move(it.value());
    data = std::move(result);
}

namespace {

// One step of the data-key paths below an object or list; `keep` marks where a path ends.
// A child is a struct of its own, not a std::pair: clang cannot instantiate a pair holding
// the node while the node is still being defined.
struct DataKeyNode {
    struct Child;
    bool keep = false;
    std::vector<Child> children;

    DataKeyNode& child(const std::string& step);
};

struct DataKeyNode::Child {
    std::string name;
    DataKeyNode node;
};

DataKeyNode& DataKeyNode::child(const std::string& step) {
    for (auto& [name, node] : children) {
        if (name == step) return node;
    }
    return children.emplace_back(Child{step, DataKeyNode{}}).node;
}

void convert_marked(Json& data, const DataKeyNode* node);

// The nodes that member `key` continues, named or "*".
void convert_member(Json& value, const std::string& key, const DataKeyNode* node) {
    const DataKeyNode* named = nullptr;
    const DataKeyNode* any = nullptr;
    if (node != nullptr) {
        for (const auto& [name, child] : node->children) {
            if (name == key) named = &child;
            if (name == "*") any = &child;
        }
    }
    if (named == nullptr && any == nullptr) {
        convert_keys_to_snake_case_in_place(value);
        return;
    }
    if (named == nullptr || any == nullptr) {
        convert_marked(value, named != nullptr ? named : any);
        return;
    }
    // Both a named and a "*" path continue here: their union.
    DataKeyNode merged = *named;
    merged.keep = merged.keep || any->keep;
    for (const auto& [name, child] : any->children) merged.children.push_back({name, child});
    convert_marked(value, &merged);
}

void convert_marked(Json& data, const DataKeyNode* node) {
    if (data.is_array()) {
        for (auto& item : data) convert_marked(item, node);
        return;
    }
    if (!data.is_object()) return;
    if (node->keep) {
        for (auto it = data.begin(); it != data.end(); ++it) convert_member(it.value(), it.key(), node);
        return;
    }
    bool keys_change = false;
    for (auto it = data.begin(); it != data.end(); ++it) {
        convert_member(it.value(), it.key(), node);
        keys_change = keys_change || !is_snake_case_already(it.key());
    }
    if (!keys_change) return;
    Json result = Json::object();
    for (auto it = data.begin(); it != data.end(); ++it) result[to_snake_case(it.key())] = std::move(it.value());
    data = std::move(result);
}

}  // namespace

void convert_keys_to_snake_case_in_place(Json& data, const std::vector<std::string>& data_key_paths) {
    if (data_key_paths.empty()) {
        convert_keys_to_snake_case_in_place(data);
        return;
    }
    DataKeyNode root;
    for (const auto& path : data_key_paths) {
        DataKeyNode* node = &root;
        if (!path.empty()) {
            for (const auto& step : split_path(path)) node = &node->child(step);
        }
        node->keep = true;
    }
    convert_marked(data, &root);
}

Json filter_json(const Json& data, const std::vector<std::string>& paths) {
    if (paths.empty()) return data;
    PathNode root;
    for (const auto& path : paths) {
        const auto steps = split_path(path);
        bool usable = true;
        for (const auto& step : steps) usable = usable && !step.empty();
        if (!usable) continue;
        PathNode* node = &root;
        for (const auto& step : steps) {
            if (node->whole) break;
            node = &node->child(step);
        }
        node->whole = true;
        node->names.clear();
        node->nodes.clear();
    }
    auto result = select_paths(data, root);
    return result ? std::move(*result) : Json(nullptr);
}

std::string dumps_ascii(const Json& value) {
    std::string out;
    dump(out, value);
    return out;
}

}  // namespace vesk_core::helpers
