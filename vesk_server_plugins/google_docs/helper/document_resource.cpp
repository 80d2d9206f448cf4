#include "vesk_server_plugins/google_docs/helper/document_resource.hpp"

#include <stdexcept>

#include "vesk_server_plugins/common/dict.hpp"
#include "vesk_server_plugins/google_docs/helper/docs_answer_error.hpp"

namespace vesk_server_plugins::google_docs::helper::document_resource {

using vesk_core::Json;

namespace {

constexpr const char* kDocsNormalText = "NORMAL_TEXT";

// The object under `name`, or an empty one when the member is absent or not an object.
const Json& docs_object_or_empty(const Json& parent, const char* name) {
    static const Json empty = Json::object();
    const auto it = parent.find(name);
    return it != parent.end() && it->is_object() ? *it : empty;
}

const Json& docs_required_member(const Json& parent, const char* name, const std::string& where) {
    const auto it = parent.is_object() ? parent.find(name) : parent.end();
    if (it == parent.end() || it->is_null()) throw DocsAnswerError::missing(where, name);
    return *it;
}

std::string docs_text_or_empty(const Json& parent, const char* name) {
    const auto it = parent.find(name);
    return it != parent.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

const std::unordered_map<std::string, std::string>& nesting_format() {
    static const std::unordered_map<std::string, std::string> table{
        {"\u2794", "ARROW"},   {"\u27A2", "ARROW3D"},       {"\u274F", "CHECKBOX"},
        {"\u25CB", "CIRCLE"},  {"\u25C6", "DIAMOND"},       {"\u2756", "DIAMONDX"},
        {"\u25C7", "HOLLOWDIAMOND"}, {"\u25CF", "DISC"},    {"\u25A0", "SQUARE"},
        {"\u2605", "STAR"},    {"\u25C4", "LEFTTRIANGLE"},  {"ALPHA", "ALPHA"},
        {"UPPER_ALPHA", "UPPER_ALPHA"}, {"DECIMAL", "DECIMAL"}, {"ZERO_DECIMAL", "ZERO_DECIMAL"},
        {"ROMAN", "ROMAN"},    {"UPPER_ROMAN", "UPPER_ROMAN"},
    };
    return table;
}

const Json& glyph_preset_tree() {
    static const Json tree = [] {
        Json diamondx = Json::object();
        diamondx["DEFAULT"] = "BULLET_DIAMONDX_HOLLOWDIAMOND_SQUARE";
        diamondx["HOLLOWDIAMOND"] = "BULLET_DIAMONDX_HOLLOWDIAMOND_SQUARE";
        diamondx["ARROW3D"] = "BULLET_DIAMONDX_ARROW3D_SQUARE";
        Json decimal = Json::object();
        decimal["DEFAULT"] = "NUMBERED_DECIMAL_ALPHA_ROMAN";
        decimal["ALPHA"] = "NUMBERED_DECIMAL_ALPHA_ROMAN";
        decimal["DECIMAL"] = "NUMBERED_DECIMAL_NESTED";
        Json top = Json::object();
        top["DEFAULT"] = std::string(DEFAULT_BULLET_PRESET);
        top["ARROW"] = "BULLET_ARROW_DIAMOND_DISC";
        top["ARROW3D"] = "BULLET_ARROW3D_CIRCLE_SQUARE";
        top["CHECKBOX"] = "BULLET_CHECKBOX";
        top["DIAMOND"] = "BULLET_DIAMOND_CIRCLE_SQUARE";
        top["DIAMONDX"] = std::move(diamondx);
        top["DISC"] = std::string(DEFAULT_BULLET_PRESET);
        top["LEFTTRIANGLE"] = "BULLET_LEFTTRIANGLE_DIAMOND_DISC";
        top["STAR"] = "BULLET_STAR_CIRCLE_SQUARE";
        top["DECIMAL"] = std::move(decimal);
        top["UPPER_ALPHA"] = "NUMBERED_UPPERALPHA_ALPHA_ROMAN";
        top["UPPER_ROMAN"] = "NUMBERED_UPPERROMAN_UPPERALPHA_DECIMAL";
        top["ZERO_DECIMAL"] = "NUMBERED_ZERODECIMAL_ALPHA_ROMAN";
        return top;
    }();
    return tree;
}

const Json& DocumentResources::footnote(const std::string& footnote_id) const {
    const auto it = footnotes.find(footnote_id);
    if (it == footnotes.end()) throw DocsAnswerError::missing("a footnote reference", "footnotes." + footnote_id);
    return it->second;
}

std::unordered_map<std::string, Json> get_styles(const Json& document_data) {
    std::unordered_map<std::string, Json> styles;
    const auto& named_styles = docs_object_or_empty(document_data, "namedStyles");
    const auto it = named_styles.find("styles");
    if (it == named_styles.end() || !it->is_array()) return styles;
    for (std::size_t i = 0; i < it->size(); ++i) {
        const Json& style = (*it)[i];
        const std::string where = "the named style namedStyles.styles[" + std::to_string(i) + "]";
        Json entry = Json::object();
        entry["text_style"] = docs_required_member(style, "textStyle", where);
        entry["paragraph_style"] = docs_required_member(style, "paragraphStyle", where);
        styles[docs_text_or_empty(style, "namedStyleType")] = std::move(entry);
    }
    return styles;
}

// Every style but NORMAL_TEXT is completed from NORMAL_TEXT as read; without a
// NORMAL_TEXT style the others stay as they are (an empty template).
void process_style_inheritance(std::unordered_map<std::string, Json>& styles) {
    const auto normal = styles.find(kDocsNormalText);
    if (normal == styles.end()) return;
    const Json normal_entry = normal->second;
    for (auto& [key, entry] : styles) {
        if (key != kDocsNormalText) entry = common::combine_dict_recursive(entry, normal_entry);
    }
}

std::unordered_map<std::string, Json> get_inline_images(const Json& document_data) {
    std::unordered_map<std::string, Json> images;
    for (const auto& [object_id, object] : docs_object_or_empty(document_data, "inlineObjects").items()) {
        const std::string where = "the inline object " + object_id;
        const Json& properties = docs_required_member(object, "inlineObjectProperties", where);
        const Json& embedded = docs_required_member(properties, "embeddedObject", where);
        const auto image = embedded.find("imageProperties");
        if (image == embedded.end()) continue;
        Json entry = Json::object();
        entry["uri"] = docs_required_member(*image, "contentUri", where);
        entry["size"] = docs_required_member(embedded, "size", where);
        images[object_id] = std::move(entry);
    }
    return images;
}

std::optional<std::string> get_bullet_format(const Json& bullet_data) {
    std::optional<std::string> glyph;
    if (const auto type = bullet_data.find("glyphType"); type != bullet_data.end()) {
        if (type->is_string()) glyph = type->get<std::string>();
    } else if (const auto symbol = bullet_data.find("glyphSymbol"); symbol != bullet_data.end()) {
        if (symbol->is_string()) glyph = symbol->get<std::string>();
    }
    if (!glyph) return std::nullopt;
    const auto& table = nesting_format();
    const auto it = table.find(*glyph);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::string get_bullet_glyph_preset_name(const std::vector<std::optional<std::string>>& bullet_formats) {
    const Json* table = &glyph_preset_tree();
    for (const auto& name : bullet_formats) {
        const auto it = name ? table->find(*name) : table->end();
        if (it == table->end()) return (*table)["DEFAULT"].get<std::string>();
        if (it->is_string()) return it->get<std::string>();
        if (!it->is_object()) throw std::logic_error("Invalid bullet format tree");
        table = &*it;
    }
    return glyph_preset_tree()["DEFAULT"].get<std::string>();
}

// Only the first two nesting levels choose the preset; a list with fewer has no glyph
// for the missing ones.
std::unordered_map<std::string, std::string> get_list_bullet_formats(const Json& document_data) {
    std::unordered_map<std::string, std::string> formats;
    for (const auto& [list_id, list] : docs_object_or_empty(document_data, "lists").items()) {
        const std::string where = "the list " + list_id;
        const Json& properties = docs_required_member(list, "listProperties", where);
        const Json& levels = docs_required_member(properties, "nestingLevels", where);
        std::vector<std::optional<std::string>> glyphs;
        for (std::size_t level = 0; level < 2; ++level) {
            glyphs.push_back(levels.is_array() && level < levels.size() && levels[level].is_object()
                                 ? get_bullet_format(levels[level])
                                 : std::nullopt);
        }
        formats[list_id] = get_bullet_glyph_preset_name(glyphs);
    }
    return formats;
}

DocumentResources get_document_resources(const Json& document_data) {
    DocumentResources resources;
    resources.styles = get_styles(document_data);
    process_style_inheritance(resources.styles);
    resources.inline_images = get_inline_images(document_data);
    for (const auto& [id, footnote] : docs_object_or_empty(document_data, "footnotes").items()) {
        resources.footnotes[id] = footnote;
    }
    resources.list_bullet_formats = get_list_bullet_formats(document_data);
    return resources;
}

}  // namespace vesk_server_plugins::google_docs::helper::document_resource
