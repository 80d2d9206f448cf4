// A source document's resources: named styles completed from NORMAL_TEXT, images,
// footnotes, the bullet preset of each list, and the members whose absence is
// Google's fault (502).
#include "vesk_server_plugins/google_docs/helper/document_resource.hpp"

#include <gtest/gtest.h>

#include "vesk_server_plugins/google_docs/helper/docs_answer_error.hpp"

namespace document_resource_test {

using vesk_core::Json;
namespace dr = vesk_server_plugins::google_docs::helper::document_resource;
using vesk_server_plugins::google_docs::helper::DocsAnswerError;

// Both style members are always written, because the reader refuses a style that lacks either one.
// A null type leaves namedStyleType out of the object altogether, which gives the test its style
// without a type.
Json named_style(const char* type, Json text_style, Json paragraph_style = Json::object()) {
    Json style{{"textStyle", std::move(text_style)}, {"paragraphStyle", std::move(paragraph_style)}};
    if (type != nullptr) style["namedStyleType"] = type;
    return style;
}

// HEADING_1 stands before NORMAL_TEXT in the array, so the template has to be found before the
// styles are completed from it. Objects merge member by member: a magnitude of 20 without a unit
// over 11 PT gives 20 PT, and red 1 over blue 0.5 gives both colours. Arrays are replaced whole:
// tab stops [1] over [2,3] stay [1].
TEST(DocumentResources, StylesInheritFromNormalTextAtEveryDepth) {
    const Json document{
        {"namedStyles",
         {{"styles",
           Json::array({named_style("HEADING_1",
                                    Json{{"fontSize", {{"magnitude", 20}}},
                                         {"foregroundColor", {{"color", {{"rgbColor", {{"red", 1}}}}}}}},
                                    Json{{"namedStyleType", "HEADING_1"}, {"tabStops", Json::array({1})}}),
                        named_style("NORMAL_TEXT",
                                    Json{{"bold", false},
                                         {"fontSize", {{"magnitude", 11}, {"unit", "PT"}}},
                                         {"foregroundColor", {{"color", {{"rgbColor", {{"blue", 0.5}}}}}}}},
                                    Json{{"namedStyleType", "NORMAL_TEXT"}, {"tabStops", Json::array({2, 3})},
                                         {"lineSpacing", 115}}),
                        named_style(nullptr, Json{{"italic", true}})})}}}};
    const auto resources = dr::get_document_resources(document);
    const Json& heading = resources.styles.at("HEADING_1");
    // Comparing the dumped text checks the order of the members too: a style's own come first, as
    // they were read, and the inherited ones follow, which is why bold ends up last.
    EXPECT_EQ(heading.dump(),
              R"({"text_style":{"fontSize":{"magnitude":20,"unit":"PT"},"foregroundColor":{"color":{"rgbColor":{"red":1,"blue":0.5}}},"bold":false},)"
              R"("paragraph_style":{"namedStyleType":"HEADING_1","tabStops":[1],"lineSpacing":115}})");
    // A style read without a type inherits namedStyleType like any other member, so its paragraph
    // style says NORMAL_TEXT.
    EXPECT_EQ(resources.styles.at("").dump(),
              R"({"text_style":{"italic":true,"bold":false,"fontSize":{"magnitude":11,"unit":"PT"},"foregroundColor":{"color":{"rgbColor":{"blue":0.5}}}},)"
              R"("paragraph_style":{"namedStyleType":"NORMAL_TEXT","tabStops":[2,3],"lineSpacing":115}})");
    EXPECT_EQ(resources.styles.at("NORMAL_TEXT")["text_style"]["bold"], false) << "NORMAL_TEXT stays as read";

    // Without NORMAL_TEXT the styles inherit from an empty template.
    const auto alone = dr::get_document_resources(
        Json{{"namedStyles", {{"styles", Json::array({named_style("TITLE", Json{{"bold", true}})})}}}});
    // The extra parentheses are needed because the preprocessor splits macro arguments at commas
    // inside braces.
    EXPECT_EQ(alone.styles.at("TITLE")["text_style"], (Json{{"bold", true}}));
}

// The drawing has a size like the image but no imageProperties, and that decides: without them the
// object is passed over, while an object that has them but no contentUri is refused in
// MissingMembersAreGooglesFault.
TEST(DocumentResources, ImagesFootnotesAndAnEmptyDocument) {
    const Json size{{"width", {{"magnitude", 100}, {"unit", "PT"}}}};
    const Json document{
        {"inlineObjects",
         {{"kix.img", {{"inlineObjectProperties",
                        {{"embeddedObject", {{"imageProperties", {{"contentUri", "https://lh3.example/a"}}},
                                             {"size", size}}}}}}},
          {"kix.drawing", {{"inlineObjectProperties", {{"embeddedObject", {{"size", size}}}}}}}}},
        {"footnotes", {{"kix.fn1", {{"footnoteId", "kix.fn1"}, {"content", Json::array()}}}}}};
    const auto resources = dr::get_document_resources(document);
    ASSERT_EQ(resources.inline_images.size(), 1u) << "a drawing is not an image";
    // The expected text is put together from size.dump(), so the size has to arrive unchanged,
    // unit included.
    EXPECT_EQ(resources.inline_images.at("kix.img").dump(), R"({"uri":"https://lh3.example/a","size":)" + size.dump() + "}");
    EXPECT_EQ(resources.footnote("kix.fn1")["footnoteId"], "kix.fn1");

    // An absent top-level member means that the document has nothing of that kind, which is no
    // error; the refusals tested further down concern members missing inside an entry that is
    // there.
    const auto empty = dr::get_document_resources(Json::object());
    EXPECT_TRUE(empty.styles.empty() && empty.inline_images.empty() && empty.footnotes.empty() &&
                empty.list_bullet_formats.empty());
}

Json glyph(const char* member, const char* value) { return Json{{member, value}}; }

// The second level decides where two presets start alike: after U+2756, U+27A2 gives the ARROW3D
// preset and U+25A0 the HOLLOWDIAMOND one; after DECIMAL, another DECIMAL gives the nested preset
// and ROMAN the alpha-roman one.
TEST(DocumentResources, BulletPresetFromTheFirstTwoLevels) {
    struct Case {
        std::vector<Json> levels;
        const char* preset;
    };
    const Json none = Json::object();
    // A first level of ALPHA, ROMAN, U+25C7 or a hyphen selects no preset of its own and falls
    // back to BULLET_DISC_CIRCLE_SQUARE, so unmatched glyphs are not an error.
    const Case cases[] = {
        {{glyph("glyphSymbol", "\u25CF"), glyph("glyphSymbol", "\u25CB")}, "BULLET_DISC_CIRCLE_SQUARE"},
        {{glyph("glyphSymbol", "\u2756"), glyph("glyphSymbol", "\u27A2")}, "BULLET_DIAMONDX_ARROW3D_SQUARE"},
        {{glyph("glyphSymbol", "\u2756"), glyph("glyphSymbol", "\u25A0")}, "BULLET_DIAMONDX_HOLLOWDIAMOND_SQUARE"},
        {{glyph("glyphSymbol", "\u2605"), glyph("glyphSymbol", "\u2756")}, "BULLET_STAR_CIRCLE_SQUARE"},
        {{glyph("glyphType", "DECIMAL"), glyph("glyphType", "DECIMAL")}, "NUMBERED_DECIMAL_NESTED"},
        {{glyph("glyphType", "DECIMAL"), glyph("glyphType", "ROMAN")}, "NUMBERED_DECIMAL_ALPHA_ROMAN"},
        {{glyph("glyphType", "ZERO_DECIMAL"), none}, "NUMBERED_ZERODECIMAL_ALPHA_ROMAN"},
        {{glyph("glyphType", "UPPER_ROMAN"), glyph("glyphType", "DECIMAL")}, "NUMBERED_UPPERROMAN_UPPERALPHA_DECIMAL"},
        {{glyph("glyphType", "ALPHA"), none}, "BULLET_DISC_CIRCLE_SQUARE"},
        {{glyph("glyphType", "ROMAN"), none}, "BULLET_DISC_CIRCLE_SQUARE"},
        {{glyph("glyphSymbol", "\u25C7"), none}, "BULLET_DISC_CIRCLE_SQUARE"},
        {{glyph("glyphSymbol", "-"), none}, "BULLET_DISC_CIRCLE_SQUARE"},
        {{none, none}, "BULLET_DISC_CIRCLE_SQUARE"},
        // A glyph type the table lacks names no glyph, whatever the symbol says.
        {{Json{{"glyphType", "GLYPH_TYPE_UNSPECIFIED"}, {"glyphSymbol", "\u2605"}}, none}, "BULLET_DISC_CIRCLE_SQUARE"},
        // Fewer than two levels: no glyph for the missing one.
        {{glyph("glyphSymbol", "\u2756")}, "BULLET_DIAMONDX_HOLLOWDIAMOND_SQUARE"},
        {{glyph("glyphType", "DECIMAL")}, "NUMBERED_DECIMAL_ALPHA_ROMAN"},
        {{}, "BULLET_DISC_CIRCLE_SQUARE"},
    };
    for (const auto& c : cases) {
        // Starting from an empty array keeps nestingLevels present in the case without levels; a
        // list that lacks the member is refused instead of getting the default.
        Json levels = Json::array();
        for (const auto& level : c.levels) levels.push_back(level);
        const Json document{{"lists", {{"kix.list", {{"listProperties", {{"nestingLevels", levels}}}}}}}};
        EXPECT_EQ(dr::get_document_resources(document).list_bullet_formats.at("kix.list"), c.preset) << levels.dump();
    }
}

// The error has to name the member that is missing. The second case has no namedStyleType either,
// yet paragraphStyle is reported, because a style may go without a type. The status is 502 since
// the upstream answer is at fault and not the caller's request.
TEST(DocumentResources, MissingMembersAreGooglesFault) {
    struct Case {
        Json document;
        const char* member;
    };
    const Case cases[] = {
        {Json{{"namedStyles", {{"styles", Json::array({Json{{"namedStyleType", "TITLE"}, {"paragraphStyle", Json::object()}}})}}}},
         "textStyle"},
        {Json{{"namedStyles", {{"styles", Json::array({Json{{"textStyle", Json::object()}}})}}}}, "paragraphStyle"},
        {Json{{"inlineObjects", {{"kix.i", {{"inlineObjectProperties", {{"embeddedObject", {{"imageProperties", Json::object()}, {"size", Json::object()}}}}}}}}}},
         "contentUri"},
        {Json{{"inlineObjects", {{"kix.i", {{"inlineObjectProperties", {{"embeddedObject", {{"imageProperties", {{"contentUri", "u"}}}}}}}}}}}},
         "size"},
        {Json{{"inlineObjects", {{"kix.i", Json::object()}}}}, "inlineObjectProperties"},
        {Json{{"lists", {{"kix.l", {{"listProperties", Json::object()}}}}}}, "nestingLevels"},
        {Json{{"lists", {{"kix.l", Json::object()}}}}, "listProperties"},
    };
    for (const auto& c : cases) {
        try {
            (void)dr::get_document_resources(c.document);
            ADD_FAILURE() << "accepted " << c.document.dump();
        } catch (const DocsAnswerError& error) {
            EXPECT_EQ(error.status_code(), 502);
            // The quotes are part of the search, so 'size' cannot match inside a longer word of
            // the message.
            EXPECT_NE(error.message().find(std::string("'") + c.member + "'"), std::string::npos) << error.message();
        }
    }
    // Reading an empty document succeeds; the missing footnote is noticed when footnote() is asked
    // for it, and the message then gives the full path with the id.
    try {
        (void)dr::get_document_resources(Json::object()).footnote("kix.fn7");
        ADD_FAILURE();
    } catch (const DocsAnswerError& error) {
        EXPECT_EQ(error.message(), "Google Docs answered a footnote reference without 'footnotes.kix.fn7'.");
    }
}

}  // namespace document_resource_test
