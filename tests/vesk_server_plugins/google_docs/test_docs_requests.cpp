// The batch-update request model: lengths in UTF-16 units, the JSON each request writes,
// and how paragraphs, bulleted lists and tables place their requests at a cursor.
#include <gtest/gtest.h>

#include "docs_builders.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/create_paragraph_bullet.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/insert_table.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/update_paragraph_style.hpp"
#include "vesk_server_plugins/google_docs/helper/copy_content/requests/update_table_column_properties.hpp"

namespace docs_requests_test {

using namespace docs_builders;

TEST(DocsInsertText, LengthCountsUtf16Units) {
    struct Case {
        std::string text;
        int length;
        int pairs;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 3, 0},
        {"caf\u00e9 \u4e2d\u6587", 7, 0},
        {"\uffff", 1, 0},
        {"\U00010000", 2, 1},
        {"\U0010FFFF", 2, 1},
        {"\U0001F600\U0001F680", 4, 2},
        {"ab\U0001F600\n", 5, 1},
        {"\t\t", 2, 0},
    };
    for (const auto& c : cases) {
        const rq::InsertText text(c.text);
        EXPECT_EQ(text.length(), c.length) << c.text;
        EXPECT_EQ(text.get_utf16_surrogate_pairs(), c.pairs) << c.text;
    }
}

// Every request as written, members in order (dump() compares the order too).
TEST(DocsRequests, WriteTheirJsonInOrder) {
    struct Case {
        std::shared_ptr<const rq::BatchUpdateRequest> request;
        int index;
        rq::SegmentId segment;
        int length;
        const char* json;
    };
    const Json size{{"height", {{"magnitude", 5}, {"unit", "PT"}}}};
    const Case cases[] = {
        {std::make_shared<rq::InsertText>("abc"), 7, std::nullopt, 3,
         R"({"insertText":{"text":"abc","location":{"index":7,"segmentId":null}}})"},
        {std::make_shared<rq::InsertText>("abc"), 7, "kix.fn1", 3,
         R"({"insertText":{"text":"abc","location":{"index":7,"segmentId":"kix.fn1"}}})"},
        {std::make_shared<rq::InsertTable>(2, 3), 40, std::nullopt, 9,
         R"({"insertTable":{"rows":2,"columns":3,"location":{"index":40,"segmentId":null}}})"},
        {std::make_shared<rq::InsertTable>(0, 5), 1, std::nullopt, 1,
         R"({"insertTable":{"rows":0,"columns":5,"location":{"index":1,"segmentId":null}}})"},
        {std::make_shared<rq::UpdateTableColumnProperties>(2, Json{{"widthType", "EVENLY_DISTRIBUTED"}}), 41,
         std::nullopt, 0,
         R"({"updateTableColumnProperties":{"tableStartLocation":{"index":41,"segmentId":null},"columnIndices":[2],"tableColumnProperties":{"widthType":"EVENLY_DISTRIBUTED"},"fields":"*"}})"},
        {std::make_shared<rq::UpdateTableColumnProperties>(0, Json::object()), 3, std::nullopt, 0,
         R"({"updateTableColumnProperties":{"tableStartLocation":{"index":3,"segmentId":null},"columnIndices":[0],"tableColumnProperties":{},"fields":"*"}})"},
        {std::make_shared<rq::UpdateTextStyle>(Json{{"baselineOffset", "BASELINE_OFFSET_UNSPECIFIED"}}), 57,
         std::nullopt, 1,
         R"({"updateTextStyle":{"textStyle":{"baselineOffset":"BASELINE_OFFSET_UNSPECIFIED"},"range":{"startIndex":57,"endIndex":58,"segmentId":null},"fields":"baselineOffset"}})"},
        {std::make_shared<rq::UpdateParagraphStyle>(
             Json{{"namedStyleType", "TITLE"}, {"direction", "LEFT_TO_RIGHT"}, {"pageBreakBefore", false}}, 12),
         5, "kix.fn2", 12,
         R"({"updateParagraphStyle":{"paragraphStyle":{"namedStyleType":"TITLE","direction":"LEFT_TO_RIGHT","pageBreakBefore":false},"range":{"startIndex":5,"endIndex":17,"segmentId":"kix.fn2"},"fields":"namedStyleType,direction,pageBreakBefore"}})"},
        {std::make_shared<rq::UpdateTextStyle>(
             Json{{"foregroundColor", {{"color", {{"rgbColor", {{"red", 1}}}}}}}, {"bold", true}}, 0),
         9, std::nullopt, 0,
         R"({"updateTextStyle":{"textStyle":{"foregroundColor":{"color":{"rgbColor":{"red":1}}},"bold":true},"range":{"startIndex":9,"endIndex":9,"segmentId":null},"fields":"foregroundColor,bold"}})"},
        {std::make_shared<rq::UpdateTextStyle>(Json::object()), 2, std::nullopt, 1,
         R"({"updateTextStyle":{"textStyle":{},"range":{"startIndex":2,"endIndex":3,"segmentId":null},"fields":""}})"},
        {std::make_shared<rq::CreateFootnote>(nullptr), 4, std::nullopt, 1,
         R"({"createFootnote":{"location":{"index":4,"segmentId":null}}})"},
        {std::make_shared<rq::CreateParagraphBullet>(12), 3, std::nullopt, 12,
         R"({"createParagraphBullets":{"bulletPreset":"BULLET_DISC_CIRCLE_SQUARE","range":{"startIndex":3,"endIndex":15,"segmentId":null}}})"},
        {std::make_shared<rq::CreateParagraphBullet>(0, "NOT_A_PRESET"), 3, std::nullopt, 0,
         R"({"createParagraphBullets":{"bulletPreset":"NOT_A_PRESET","range":{"startIndex":3,"endIndex":3,"segmentId":null}}})"},
        {std::make_shared<rq::InsertInlineImage>("https://img.example/a.png", size), 8, std::nullopt, 1,
         R"({"insertInlineImage":{"uri":"https://img.example/a.png","location":{"index":8,"segmentId":null},"objectSize":{"height":{"magnitude":5,"unit":"PT"}}}})"},
        {std::make_shared<rq::InsertPageBreak>(), -3, "kix.fn3", 1,
         R"({"insertPageBreak":{"location":{"index":-3,"segmentId":"kix.fn3"}}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.request->length(), c.length) << c.json;
        const Json first = c.request->paste(c.index, c.segment);
        EXPECT_EQ(first.dump(), c.json);
        EXPECT_EQ(c.request->paste(c.index, c.segment), first) << "paste changes nothing";
    }
}

TEST(DocsRequests, FieldMaskFollowsTheStyleAtPasteTime) {
    rq::UpdateParagraphStyle style(Json{{"namedStyleType", "NORMAL_TEXT"}, {"pageBreakBefore", true}}, 4);
    style.style.erase("pageBreakBefore");
    style.style["alignment"] = "CENTER";
    const Json pasted = style.paste(1);
    EXPECT_EQ(pasted["updateParagraphStyle"]["fields"], "namedStyleType,alignment");
    EXPECT_FALSE(pasted["updateParagraphStyle"]["paragraphStyle"].contains("pageBreakBefore"));
    EXPECT_EQ(pasted["updateParagraphStyle"]["range"]["endIndex"], 5) << "the extent stays";
}

TEST(DocsParagraph, InsertionsThenParagraphStyleThenTextStyles) {
    auto note_body = std::make_shared<rq::StructuralElementList>();
    note_body->push_back(text_paragraph("note\n"));
    const auto reference = std::make_shared<rq::CreateFootnote>(note_body);
    Json style = heading();
    style["headingId"] = "h.abc";
    se::Paragraph paragraph({run("abc"), piece(reference), run("defgh\n")}, style);
    EXPECT_TRUE(style.contains("headingId")) << "the caller's style is left as it was";
    EXPECT_EQ(paragraph.length(), 10);

    const auto requests = paragraph.paste(10);
    const std::vector<std::pair<std::string, int>> expected{
        {"insertText", 10},      {"createFootnote", 13},  {"insertText", 14},     {"updateParagraphStyle", 10},
        {"updateTextStyle", 10}, {"updateTextStyle", 13}, {"updateTextStyle", 14}};
    EXPECT_EQ(kinds_and_indices(requests), expected);
    EXPECT_EQ(requests[3]["updateParagraphStyle"]["range"]["endIndex"], 20);
    EXPECT_EQ(requests[3]["updateParagraphStyle"]["fields"], "namedStyleType,direction") << "headingId dropped";
    EXPECT_EQ(requests[6]["updateTextStyle"]["range"]["endIndex"], 20);
    const auto notes = paragraph.get_footnotes_post_requests();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], note_body) << "the body itself, not a copy";

    paragraph.prevent_update_paragraph_style();
    auto stripped = requests;
    stripped.erase(stripped.begin() + 3);
    EXPECT_EQ(paragraph.paste(10), stripped);
    EXPECT_EQ(paragraph.length(), 10);

    for (const auto& request : paragraph.paste(10, "kix.fn9")) {
        const auto& body = *request.begin();
        EXPECT_EQ((body.contains("range") ? body["range"] : body["location"])["segmentId"], "kix.fn9");
    }
}

TEST(DocsParagraph, EmptyParagraphAndFootnoteEntries) {
    se::Paragraph empty({}, Json{{"headingId", "h.x"}});
    EXPECT_EQ(empty.length(), 0);
    const auto requests = empty.paste(4);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].dump(),
              R"({"updateParagraphStyle":{"paragraphStyle":{},"range":{"startIndex":4,"endIndex":4,"segmentId":null},"fields":""}})");
    empty.prevent_update_paragraph_style();
    EXPECT_TRUE(empty.paste(4).empty());

    se::Paragraph two({footnote({}), run("x"), footnote({text_paragraph("b\n")})}, Json::object());
    const auto notes = two.get_footnotes_post_requests();
    ASSERT_EQ(notes.size(), 2u) << "an empty body still keeps its place";
    EXPECT_TRUE(notes[0]->empty());
    EXPECT_EQ(notes[1]->size(), 1u);
}

// Three paragraphs of 4 units at levels 0, 1 and 2 pasted at 10.
TEST(DocsBulletGroup, WorkedExampleRequestByRequest) {
    const auto group = list({{"AAA\n", 0}, {"BBB\n", 1}, {"CCC\n", 2}}, "NUMBERED_DECIMAL_NESTED");
    EXPECT_EQ(group->length(), 12);
    const auto requests = group->paste(10);
    const std::vector<std::pair<std::string, int>> expected{
        {"insertText", 10},           {"insertText", 14},      {"insertText", 15},
        {"insertText", 19},           {"insertText", 21},      {"createParagraphBullets", 10},
        {"updateParagraphStyle", 10}, {"updateTextStyle", 10}, {"updateParagraphStyle", 14},
        {"updateTextStyle", 14},      {"updateParagraphStyle", 18}, {"updateTextStyle", 18}};
    ASSERT_EQ(kinds_and_indices(requests), expected);
    EXPECT_EQ(requests[1]["insertText"]["text"], "\t");
    EXPECT_EQ(requests[3]["insertText"]["text"], "\t\t");
    EXPECT_EQ(requests[5]["createParagraphBullets"]["range"]["endIndex"], 25);
    EXPECT_EQ(requests[5]["createParagraphBullets"]["bulletPreset"], "NUMBERED_DECIMAL_NESTED");
    for (const std::size_t i : {6u, 7u, 8u, 9u, 10u, 11u}) {
        const auto& range = (*requests[i].begin())["range"];
        EXPECT_EQ(range["endIndex"].get<int>() - range["startIndex"].get<int>(), 4) << i;
    }
    EXPECT_EQ(group->paste(10), requests);
}

TEST(DocsBulletGroup, PresetTrimsAndEmptyGroup) {
    EXPECT_EQ(list({{"a\n", 0}})->bullet_preset, "BULLET_DISC_CIRCLE_SQUARE");
    EXPECT_EQ(list({{"a\n", 0}}, "BULLET_STAR_CIRCLE_SQUARE")->bullet_preset, "BULLET_STAR_CIRCLE_SQUARE");

    const auto group = list({{"one\n", 0}, {"two\n", 1}, {"six\n", 0}});
    const auto first = group->remove_first_paragraph();
    ASSERT_TRUE(first->style.has_value()) << "a trimmed paragraph keeps its style";
    const auto requests = group->paste(1);
    EXPECT_EQ(requests[0]["insertText"]["text"], "\t") << "the new first paragraph keeps its level";
    EXPECT_EQ(group->remove_last_paragraph()->paste(0)[0]["insertText"]["text"], "six\n");
    (void)group->remove_first_paragraph();

    // A group without paragraphs writes nothing: bullets over an empty range are refused.
    EXPECT_EQ(group->length(), 0);
    EXPECT_TRUE(group->paste(7).empty());
    EXPECT_TRUE(group->get_footnotes_post_requests().empty());
    EXPECT_THROW(group->remove_first_paragraph(), std::out_of_range);
    EXPECT_THROW(group->remove_last_paragraph(), std::out_of_range);
}

TEST(DocsTable, LengthsAndCellCursors) {
    const auto none = [](int, int) { return rq::StructuralElementList{}; };
    const auto one_by_one = table(1, 1, none, {Json{{"widthType", "FIXED_WIDTH"}}});
    EXPECT_EQ(one_by_one->length(), 6);
    EXPECT_EQ(kinds_and_indices(one_by_one->paste(20)),
              (std::vector<std::pair<std::string, int>>{{"insertTable", 20}, {"updateTableColumnProperties", 21}}));

    // Each cell of a 2 x 2 table holds a one-unit paragraph: its cursor is shown by
    // where that paragraph lands, after the one-unit paragraphs of earlier cells.
    const auto marked = table(2, 2, [](int, int) { return rq::StructuralElementList{text_paragraph("x")}; });
    EXPECT_EQ(table(2, 2, none)->length(), 13);
    EXPECT_EQ(marked->length(), 17);
    std::vector<int> inserts;
    for (const auto& [kind, index] : kinds_and_indices(marked->paste(100))) {
        if (kind == "insertText") inserts.push_back(index);
    }
    EXPECT_EQ(inserts, (std::vector<int>{104, 107, 111, 114})) << "i+4, i+6, i+9, i+11 shifted by earlier cells";

    const auto properties = table(1, 1, none, {Json::object(), Json::object(), Json::object()});
    int columns = 0;
    for (const auto& request : properties->paste(5)) {
        if (!request.contains("updateTableColumnProperties")) continue;
        EXPECT_EQ(request["updateTableColumnProperties"]["columnIndices"][0], columns++);
        EXPECT_EQ(request["updateTableColumnProperties"]["tableStartLocation"]["index"], 6);
    }
    EXPECT_EQ(columns, 3);
}

TEST(DocsTable, NestedTablesFootnoteOrderAndShapeFaults) {
    const auto inner = table(1, 1, [](int, int) { return rq::StructuralElementList{text_paragraph("abc")}; });
    EXPECT_EQ(inner->length(), 9);
    const auto outer = table(1, 2, [&](int, int c) {
        return c == 0 ? rq::StructuralElementList{inner, text_paragraph("de")} : rq::StructuralElementList{};
    });
    EXPECT_EQ(outer->length(), 3 + 1 + 4 + 9 + 2);
    const auto placed = kinds_and_indices(outer->paste(0));
    EXPECT_EQ(placed[1], (std::pair<std::string, int>{"insertTable", 4})) << "the inner table at the cell's cursor";
    EXPECT_EQ(placed.back().first, "updateTextStyle");

    const auto with_notes = table(2, 2, [](int r, int c) {
        if (r == 0 && c == 1) return rq::StructuralElementList{paragraph({footnote({text_paragraph("first\n")})})};
        if (r == 1 && c == 0) return rq::StructuralElementList{paragraph({footnote({text_paragraph("second\n")})})};
        return rq::StructuralElementList{};
    });
    const auto notes = with_notes->get_footnotes_post_requests();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]->front()->paste(1)[0]["insertText"]["text"], "first\n");
    EXPECT_EQ(notes[1]->front()->paste(1)[0]["insertText"]["text"], "second\n");

    // Contents that do not hold rows x columns cells: a clear error, not a read past the end.
    const se::Table short_table(2, 2, {}, {se::TableRow(2)});
    EXPECT_THROW((void)short_table.length(), std::invalid_argument);
    EXPECT_THROW((void)short_table.paste(1), std::invalid_argument);
}

}  // namespace docs_requests_test
