// The copy reader on source documents as documents.get answers them: which elements a
// range keeps, list grouping, tables, styles completed from named styles, cuts in
// UTF-16 units, chips, images and footnotes.
#include "vesk_server_plugins/google_docs/helper/copy_content/copy_reader.hpp"

#include <gtest/gtest.h>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/create_footnote.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_text.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/structural_element/bullet_group_paragraph.hpp"
#include "vesk_server_plugins/google_docs/helper/docs_answer_error.hpp"

namespace copy_reader_test {

using vesk_core::Json;
namespace cc = vesk_server_plugins::google_docs::helper::copy_content;
namespace se = cc::requests::structural_element;
using cc::CopyIndex;
using cc::DocumentCopyReader;

// The length is a separate argument because indices count UTF-16 units while text is held as UTF-8
// bytes. An emoji is 4 bytes but 2 units, so text.size() would place the end wrongly.
Json run(int start, const std::string& text, int length, Json style = Json::object()) {
    return Json{{"startIndex", start}, {"endIndex", start + length}, {"textRun", {{"content", text}, {"textStyle", style}}}};
}

// A paragraph element of one text run, optionally in a list.
Json paragraph(int start, const std::string& text, std::optional<std::string> list = std::nullopt, int level = 0,
               Json style = Json{{"namedStyleType", "NORMAL_TEXT"}}) {
    // Bytes equal UTF-16 units only for ASCII, so text given to this helper must be ASCII for its
    // end index to be right.
    const int length = static_cast<int>(text.size());
    Json p{{"elements", {run(start, text, length)}}, {"paragraphStyle", style}};
    if (list) p["bullet"] = Json{{"listId", *list}, {"nestingLevel", level}};
    return Json{{"startIndex", start}, {"endIndex", start + length}, {"paragraph", p}};
}

// Wraps the content in a source document with one named style, NORMAL_TEXT, and two lists: A with
// a bullet glyph and B with decimal numbers. The lists differ so that their presets can be told
// apart in the expected shapes.
Json document(Json content, Json extra = Json::object()) {
    Json doc{{"body", {{"content", content}}},
             {"namedStyles", {{"styles", {{{"namedStyleType", "NORMAL_TEXT"},
                                           {"textStyle", {{"fontSize", {{"magnitude", 11}, {"unit", "PT"}}}}},
                                           {"paragraphStyle", {{"alignment", "START"}, {"lineSpacing", 115}}}}}}}},
             {"lists", {{"A", {{"listProperties", {{"nestingLevels", {{{"glyphSymbol", "\u25CF"}}}}}}}},
                        {"B", {{"listProperties", {{"nestingLevels", {{{"glyphType", "DECIMAL"}}}}}}}}}}};
    // A member of extra replaces the default of the same name as a whole; nothing is merged.
    for (auto& [key, value] : extra.items()) doc[key] = value;
    return doc;
}

// Has no startIndex, so each document that opens with it also checks that the reader copes with an
// element lacking one.
const Json kSectionBreak{{"endIndex", 1}, {"sectionBreak", Json::object()}};

// Each element as a short text: P:<text> for a paragraph, L<preset>[<texts>] for a
// list, T<rows>x<columns> for a table.
std::string text_of(const se::Paragraph& p) {
    // Only inserted text is collected. Page breaks, images and footnotes in the paragraph leave no
    // trace, so a test that cares about them has to look at the elements themselves.
    std::string out;
    for (const auto& e : p.elements) {
        if (const auto* t = dynamic_cast<const cc::requests::InsertText*>(&e.get_element())) out += t->text();
    }
    return out;
}
// Tells elements apart by their dynamic type and keeps their order. A kind other than these three
// adds no entry, so it would show only as a missing one.
std::vector<std::string> shape(const cc::StructuralElementList& elements) {
    std::vector<std::string> out;
    for (const auto& element : elements) {
        if (const auto* p = dynamic_cast<const se::Paragraph*>(element.get())) {
            out.push_back("P:" + text_of(*p));
        } else if (const auto* g = dynamic_cast<const se::BulletGroupParagraph*>(element.get())) {
            std::string item = "L" + g->bullet_preset + "[";
            // The level follows the text directly, newline included: "two\n" at level 1 reads as
            // "two\n1;".
            for (const auto& [member, level] : g->elements) item += text_of(*member) + std::to_string(level) + ";";
            out.push_back(item + "]");
        } else if (const auto* t = dynamic_cast<const se::Table*>(element.get())) {
            // Measures the rows and cells actually held, not the declared counts, and takes the
            // width from the first row. A table without rows reads as T0x0.
            out.push_back("T" + std::to_string(t->contents.size()) + "x" +
                          std::to_string(t->contents.empty() ? 0 : t->contents[0].size()));
        }
    }
    return out;
}

std::vector<std::string> read_shape(const Json& doc, std::optional<int> start, std::optional<int> end) {
    return shape(DocumentCopyReader().read(doc, CopyIndex(start, end)).first);
}

TEST(CopyReaderWalk, RangesAndListGrouping) {
    // The table spans 24 to 30, with its one cell's paragraph starting at 26. The cases below move
    // the range ends around these two outer indices.
    const Json table{{"startIndex", 24}, {"endIndex", 30}, {"table", {{"rows", 1}, {"columns", 1},
                     {"tableRows", {{{"tableCells", {{{"endIndex", 30}, {"content", {paragraph(26, "c\n")}}}}}}}}}}};
    // Each element starts where the one before ends: "one" 1-5, "two" 5-9, a section break 9-10,
    // "three" 10-16, "b1" 16-19, "end" 19-23, "x" 23-24, the table 24-30 and "after" 30-36.
    // Changing one text shifts everything behind it, and the ranges of the cases with it.
    const Json doc = document({kSectionBreak, paragraph(1, "one\n", "A"), paragraph(5, "two\n", "A", 1),
                               Json{{"startIndex", 9}, {"endIndex", 10}, {"sectionBreak", Json::object()}},
                               paragraph(10, "three\n", "A"), paragraph(16, "b1\n", "B"), paragraph(19, "end\n"),
                               paragraph(23, "x"), table, paragraph(30, "after\n")});
    struct Case {
        std::optional<int> start, end;
        std::vector<std::string> expected;
    };
    // For the range 3 to 7, "one\n" starts at 1 and loses two units, leaving "e\n", while "two\n"
    // starts at 5 and keeps two, leaving "tw". For 24 to 29 the table ends at 30, past the range,
    // so nothing is copied.
    const std::vector<Case> cases{
        // A section break does not end a group; another list and a plain paragraph do.
        {std::nullopt, 23, {"LBULLET_DISC_CIRCLE_SQUARE[one\n0;two\n1;three\n0;]", "LNUMBERED_DECIMAL_ALPHA_ROMAN[b1\n0;]",
                            "P:end\n"}},
        // An end inside a paragraph cuts it and stops at the next element.
        {3, 7, {"LBULLET_DISC_CIRCLE_SQUARE[e\n0;tw1;]"}},
        // A paragraph ending at the start is skipped; one starting at the end stops the walk.
        {5, 9, {"LBULLET_DISC_CIRCLE_SQUARE[two\n1;]"}},
        // A table wholly inside is copied, one the range cuts is left out.
        {24, 30, {"T1x1"}},
        {25, 36, {"P:after\n"}},
        {24, 29, {}},
        // Beyond the end, and only the section break.
        {100, std::nullopt, {}},
        {0, 1, {}},
    };
    for (const auto& c : cases) {
        // The -1 only stands for an open end in the failure message; the reader itself gets the
        // empty optional.
        EXPECT_EQ(read_shape(doc, c.start, c.end), c.expected) << c.start.value_or(-1) << ".." << c.end.value_or(-1);
    }
    // A document without a body is read as empty and does not throw, unlike the broken paragraphs
    // in the last test.
    EXPECT_TRUE(shape(DocumentCopyReader().read(Json::object(), CopyIndex()).first).empty());
    // end 0 after a negative start: no stop, paragraph cuts of no length yield nothing,
    // and the table counts as inside.
    EXPECT_EQ(read_shape(doc, -5, 0), std::vector<std::string>{"T1x1"});
}

TEST(CopyReaderWalk, TheRangeCheck) {
    // The three refusals are an equal pair, an absent start that counts as 1 and so is not below
    // the end 1, and a reversed pair.
    for (const auto& [start, end] : {std::pair<std::optional<int>, int>{5, 5}, {std::nullopt, 1}, {9, 2}}) {
        try {
            CopyIndex index(start, end);
            // Non-fatal, so the remaining pairs are still tried when one is wrongly accepted.
            ADD_FAILURE() << "accepted " << end;
        } catch (const vesk_core::ValueError& error) {
            EXPECT_STREQ(error.what(), "start_index must be less than end_index");
        }
    }
    EXPECT_EQ(CopyIndex().start_index, 1);
    // Only the order of the two ends is checked, not their sign.
    EXPECT_NO_THROW(CopyIndex(-3, 0));
}

TEST(CopyReaderParagraphs, StylesAreCompletedOwnValuesFirst) {
    // CENTER competes with the named style's START and must win, headingId must not be copied, and
    // lineSpacing is absent so that it has to come from the named style.
    Json own{{"namedStyleType", "NORMAL_TEXT"}, {"alignment", "CENTER"}, {"headingId", "h.1"},
             {"pageBreakBefore", true}};
    Json p = paragraph(1, "Hi\n", std::nullopt, 0, own);
    // The font size holds a unit but no magnitude, to show that completion goes into nested
    // objects: EM stays and 11 is filled in beside it. Replacing whole members would lose one of
    // the two.
    p["paragraph"]["elements"][0]["textRun"]["textStyle"] = Json{{"fontSize", {{"unit", "EM"}}}, {"bold", true}};
    const auto elements = DocumentCopyReader().read(document({kSectionBreak, p}), CopyIndex()).first;
    // Casting to a reference throws if the element is of another kind, so the test fails there and
    // does not go on with a null pointer.
    const auto& read = dynamic_cast<const se::Paragraph&>(*elements.at(0));
    EXPECT_EQ(read.style->style, (Json{{"namedStyleType", "NORMAL_TEXT"}, {"alignment", "CENTER"},
                                       {"pageBreakBefore", true}, {"lineSpacing", 115}}));
    EXPECT_EQ(read.elements[0].get_style().style,
              (Json{{"fontSize", {{"unit", "EM"}, {"magnitude", 11}}}, {"bold", true}}));

    // No paragraph style: no template at all.
    Json bare = paragraph(1, "Hi\n");
    bare["paragraph"].erase("paragraphStyle");
    const auto plain = DocumentCopyReader().read(document({bare}), CopyIndex()).first;
    EXPECT_EQ(dynamic_cast<const se::Paragraph&>(*plain.at(0)).style->style, Json::object());
    // The run stays unstyled too: its text style is completed through the paragraph's named style,
    // and here none is named.
    EXPECT_EQ(dynamic_cast<const se::Paragraph&>(*plain.at(0)).elements[0].get_style().style, Json::object());
}

TEST(CopyReaderTables, CellsStopShortOfTheirLastMarkAndLosePageBreakBefore) {
    const Json keep_break{{"namedStyleType", "NORMAL_TEXT"}, {"pageBreakBefore", true}};
    // The first cell ends at 8 and its text "abc\n" covers 4 to 8; stopping one short, at 7,
    // leaves "abc". The second ends at 10 and holds only the newline at 9, so stopping at 9 leaves
    // nothing.
    const Json cells = Json::array(
        {Json{{"endIndex", 8}, {"content", Json::array({paragraph(4, "abc\n", std::nullopt, 0, keep_break)})}},
         Json{{"endIndex", 10}, {"content", Json::array({paragraph(9, "\n")})}}});
    Json table_body = Json::object();
    // Deliberately at odds with the single row of two cells below, so that a declared count and a
    // counted one cannot be confused.
    table_body["rows"] = 5;
    table_body["columns"] = 7;
    table_body["tableRows"] = Json::array({Json{{"tableCells", cells}}});
    table_body["tableStyle"] = Json{{"tableColumnProperties", Json::array({Json{{"widthType", "EVENLY_DISTRIBUTED"}}})}};
    const Json table{{"startIndex", 2}, {"endIndex", 11}, {"table", table_body}};
    const auto elements =
        DocumentCopyReader().read(document({kSectionBreak, table, paragraph(11, "body\n", std::nullopt, 0, keep_break)}),
                                  CopyIndex())
            .first;
    // Fatal, because the casts below index both elements.
    ASSERT_EQ(elements.size(), 2u);
    const auto& copied = dynamic_cast<const se::Table&>(*elements[0]);
    // Counts as given; contents as the rows and cells hold them.
    EXPECT_EQ(copied.rows, 5);
    EXPECT_EQ(copied.contents.size(), 1u);
    ASSERT_EQ(copied.contents[0].size(), 2u);
    EXPECT_EQ(shape(copied.contents[0][0]), std::vector<std::string>{"P:abc"});
    EXPECT_FALSE(dynamic_cast<const se::Paragraph&>(*copied.contents[0][0][0]).style->style.contains("pageBreakBefore"));
    // The cell whose only content was its last newline is still there, but empty; dropping it
    // would move later cells of the row one column to the left.
    EXPECT_TRUE(copied.contents[0][1].empty());
    EXPECT_EQ(copied.column_properties.size(), 1u);
    // The paragraph after the table has the same style and keeps its page break, so the removal is
    // limited to cell content.
    EXPECT_TRUE(dynamic_cast<const se::Paragraph&>(*elements[1]).style->style.contains("pageBreakBefore"));
}

TEST(CopyReaderElements, CutsCountUtf16UnitsAndNeverSplitACharacter) {
    const DocumentCopyReader reader;
    struct Case {
        std::string text;
        // Counted in UTF-16 units, so the emoji followed by "abc" is 5 long although it holds 7
        // bytes.
        int length;
        std::optional<int> start, end;
        std::string kept;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two units
    // Every run starts at index 10, so a range of 13 to 17 means units 3 to 7 of the text, "3456".
    // With the emoji first, "abc" begins at 12; a start of 11 falls between the emoji's two units.
    // In "ab" plus emoji the emoji covers 12 to 14, so an end of 13 cuts it and only "ab" is kept.
    const std::vector<Case> cases{
        {"0123456789", 10, 13, 17, "3456"},
        {"0123456789", 10, 5, 15, "01234"},
        {"0123456789", 10, 13, std::nullopt, "3456789"},
        {emoji + "abc", 5, 12, std::nullopt, "abc"},
        {emoji + "abc", 5, 11, std::nullopt, "abc"},  // half the emoji is left out
        {"ab" + emoji, 4, 1, 13, "ab"},
        {emoji + "abc", 5, 1, std::nullopt, emoji + "abc"},
    };
    for (const auto& c : cases) {
        const Json element = run(10, c.text, c.length);
        const auto pieces = reader.process_paragraph_elements(Json::array({element}), Json::object(),
                                                              CopyIndex(c.start, c.end), {});
        // One piece is required before pieces[0] is read; an empty result would otherwise be
        // indexed.
        ASSERT_EQ(pieces.size(), 1u) << c.text;
        const auto& inserted = dynamic_cast<const cc::requests::InsertText&>(pieces[0].get_element());
        EXPECT_EQ(inserted.text(), c.kept);
        // The style must cover the text that is left, not the source run. With the old length it
        // would run on into whatever follows the inserted text.
        EXPECT_EQ(pieces[0].get_style().style_length, inserted.length());
    }
    // Only half a character inside the range: nothing.
    EXPECT_TRUE(reader.process_paragraph_elements(Json::array({run(10, emoji, 2)}), Json::object(), CopyIndex(11, 12), {})
                    .empty());
    // The element 10 to 20 lies wholly inside 1 to 30, so nothing is cut: offset 0 and the full
    // length of 10.
    EXPECT_EQ(DocumentCopyReader::calculate_offset_start_index_and_length(10, 20, 1, 30), std::make_pair(0, 10));
}

TEST(CopyReaderElements, ChipsImagesAndFootnotes) {
    const Json blue{{"color", {{"rgbColor", {{"red", 0}, {"green", 0}, {"blue", 1}}}}}};
    // Holds an underline and a link that a chip has to override, and a font size that it has to
    // keep.
    const Json template_style{{"underline", false}, {"fontSize", {{"magnitude", 9}}}, {"link", {{"url", "x"}}}};
    // Six elements of one unit each, from 1 to 7: a link chip, a person chip, an inline object
    // with no entry in the document, one that is an image, a footnote reference and an equation.
    const Json elements = Json::array(
        {Json{{"startIndex", 1}, {"endIndex", 2},
              {"richLink", {{"richLinkProperties", {{"title", "Roadmap"}, {"uri", "https://a.example/s"}}},
                            {"textStyle", {{"bold", true}}}}}},
         Json{{"startIndex", 2}, {"endIndex", 3},
              {"person", {{"personProperties", {{"name", "Ada"}, {"email", "ada@example.com"}}}}}},
         Json{{"startIndex", 3}, {"endIndex", 4}, {"inlineObjectElement", {{"inlineObjectId", "drawing"}, {"textStyle", Json::object()}}}},
         Json{{"startIndex", 4}, {"endIndex", 5}, {"inlineObjectElement", {{"inlineObjectId", "img"}, {"textStyle", Json::object()}}}},
         Json{{"startIndex", 5}, {"endIndex", 6}, {"footnoteReference", {{"footnoteId", "fn"}, {"textStyle", Json::object()}}}},
         Json{{"startIndex", 6}, {"endIndex", 7}, {"equation", Json::object()}}});
    // The body is only a section break because the elements are handed to the reader directly. The
    // document is needed for its inline objects and footnotes, which the elements refer to by id.
    const Json doc = document(
        {kSectionBreak}, Json{{"inlineObjects", {{"img", {{"inlineObjectProperties", {{"embeddedObject",
                                   {{"imageProperties", {{"contentUri", "https://img.example/1"}}},
                                    {"size", {{"width", {{"magnitude", 4}}}}}}}}}}}}},
                              {"footnotes", {{"fn", {{"footnoteId", "fn"}, {"content", {
                                   paragraph(1, "note one\n", std::nullopt, 0,
                                             Json{{"namedStyleType", "NORMAL_TEXT"}, {"pageBreakBefore", true}}),
                                   paragraph(10, "note two\n")}}}}}}});
    const auto resources = vesk_server_plugins::google_docs::helper::document_resource::get_document_resources(doc);
    // A range of one unit still brings the whole footnote.
    const auto pieces =
        DocumentCopyReader().process_paragraph_elements(elements, template_style, CopyIndex(1, 7), resources);
    ASSERT_EQ(pieces.size(), 4u);  // the drawing and the equation yield nothing
    EXPECT_EQ(dynamic_cast<const cc::requests::InsertText&>(pieces[0].get_element()).text(), "Roadmap");
    // The chip's own link and underline win over the template's "x" and false, and the blue is
    // added. The font size comes from the template, while the bold in the chip's textStyle does
    // not appear in the result.
    EXPECT_EQ(pieces[0].get_style().style,
              (Json{{"link", {{"url", "https://a.example/s"}}}, {"underline", true}, {"foregroundColor", blue},
                    {"fontSize", {{"magnitude", 9}}}}));
    // The person has an email but no link, so the link is built from the address. The element also
    // has no textStyle, and that is accepted for a person.
    EXPECT_EQ(pieces[1].get_style().style["link"]["url"], "mailto:ada@example.com");
    // Index 3, not 4, since the drawing yields no piece: the order is link, person, image,
    // footnote.
    const auto& footnote = dynamic_cast<const cc::requests::CreateFootnote&>(pieces[3].get_element());
    // The notes have indices of their own, 1 to 10 and from 10 on. The second lies beyond the
    // range end of 7 and is copied all the same, so that range must not be applied inside a
    // footnote.
    EXPECT_EQ(shape(*footnote.contents), (std::vector<std::string>{"P:note one\n", "P:note two\n"}));
    // Footnote content loses its page break just as cell content does.
    EXPECT_FALSE(dynamic_cast<const se::Paragraph&>(*footnote.contents->at(0)).style->style.contains("pageBreakBefore"));

    // A source without what the reader must read is Google's fault: 502 naming it.
    Json broken = paragraph(1, "x\n");
    // A text run must have a textStyle, even an empty one. A missing paragraphStyle, by contrast,
    // is tolerated, as the styles test shows.
    broken["paragraph"]["elements"][0]["textRun"].erase("textStyle");
    EXPECT_THROW(DocumentCopyReader().read(document({broken}), CopyIndex()),
                 vesk_server_plugins::google_docs::helper::DocsAnswerError);
    Json no_elements = paragraph(1, "x\n");
    // A paragraph without its elements list is refused as well; it is not taken for an empty
    // paragraph.
    no_elements["paragraph"].erase("elements");
    EXPECT_THROW(DocumentCopyReader().read(document({no_elements}), CopyIndex()),
                 vesk_server_plugins::google_docs::helper::DocsAnswerError);
}

}  // namespace copy_reader_test
