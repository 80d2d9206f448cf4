#pragma once
// The resources of a source document that the copy reader needs before it walks the
// body: named styles completed from NORMAL_TEXT, inline images, footnotes, and for each
// list the Docs bullet preset that best matches the glyphs of its first two levels.
// A member the reader cannot do without that the document lacks raises DocsAnswerError
// (502) naming it.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_server_plugins::google_docs::helper::document_resource {

inline constexpr std::string_view DEFAULT_BULLET_PRESET = "BULLET_DISC_CIRCLE_SQUARE";

// Glyph of a nesting level (a symbol character or a Docs glyph type) -> glyph name.
const std::unordered_map<std::string, std::string>& nesting_format();
// First-level glyph name -> a preset name, or an object keyed by the second level's
// glyph name; every object has a "DEFAULT" entry.
const vesk_core::Json& glyph_preset_tree();

// Document resources and metadata for the copy content request.
struct DocumentResources {
    // namedStyleType -> {"text_style", "paragraph_style"}.
    std::unordered_map<std::string, vesk_core::Json> styles;
    // inline object id -> {"uri", "size"}, image objects only.
    std::unordered_map<std::string, vesk_core::Json> inline_images;
    // footnote id -> footnote object (its "content" is the footnote's body).
    std::unordered_map<std::string, vesk_core::Json> footnotes;
    // list id -> bullet preset.
    std::unordered_map<std::string, std::string> list_bullet_formats;

    // The footnote under `footnote_id`; DocsAnswerError when the document has none.
    const vesk_core::Json& footnote(const std::string& footnote_id) const;
};

DocumentResources get_document_resources(const vesk_core::Json& document_data);

// The steps, exposed for their tests.
std::unordered_map<std::string, vesk_core::Json> get_styles(const vesk_core::Json& document_data);
void process_style_inheritance(std::unordered_map<std::string, vesk_core::Json>& styles);
std::unordered_map<std::string, vesk_core::Json> get_inline_images(const vesk_core::Json& document_data);
std::unordered_map<std::string, std::string> get_list_bullet_formats(const vesk_core::Json& document_data);
std::optional<std::string> get_bullet_format(const vesk_core::Json& bullet_data);
std::string get_bullet_glyph_preset_name(const std::vector<std::optional<std::string>>& bullet_formats);

}  // namespace vesk_server_plugins::google_docs::helper::document_resource
