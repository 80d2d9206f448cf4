// The paste writer: classification, the two edge checks, and whole pastes against the
// fake Docs with the text read back.
#include "vesk_server_plugins/google_docs/helper/copy_content/paste_writer.hpp"

#include <gtest/gtest.h>

#include "docs_builders.hpp"
#include "fakes/google_server.hpp"
#include "vesk_core/config/config_service.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"
#include "vesk_server_plugins/google/oauth/google_errors.hpp"
#include "vesk_server_plugins/google_docs/services/documents.hpp"

namespace paste_writer_test {

using namespace docs_builders;
namespace cc = vesk_server_plugins::google_docs::helper::copy_content;
using cc::DocumentPasteWriter;
using cc::PasteLocationCategory;
using Category = PasteLocationCategory;

const Json& three_element_body() {
    static const Json body{{"content", Json::array({Json{{"endIndex", 1}, {"sectionBreak", Json::object()}},
                                                    Json{{"startIndex", 1}, {"endIndex", 12}},
                                                    Json{{"startIndex", 12}, {"endIndex", 30}}})}};
    return body;
}

TEST(PasteWriterClassification, LocationsAgainstTheBody) {
    const std::pair<int, Category> cases[] = {
        {1, Category::NEW_PARAGRAPH},    {5, Category::INSIDE_PARAGRAPH}, {11, Category::APPEND_PARAGRAPH},
        {12, Category::NEW_PARAGRAPH},   {29, Category::APPEND_PARAGRAPH}, {30, Category::NEW_PARAGRAPH},
        {0, Category::APPEND_PARAGRAPH},
    };
    for (const auto& [location, category] : cases) {
        EXPECT_EQ(DocumentPasteWriter::get_paste_location_category(three_element_body(), location), category) << location;
    }
    const Json table_body{{"content", Json::array({Json{{"startIndex", 40}, {"endIndex", 100}, {"table", Json::object()}}})}};
    EXPECT_EQ(DocumentPasteWriter::get_paste_location_category(table_body, 70), Category::INSIDE_PARAGRAPH);
    EXPECT_EQ(DocumentPasteWriter::get_paste_location_category(table_body, 99), Category::APPEND_PARAGRAPH);
    EXPECT_EQ(DocumentPasteWriter::get_paste_location_category(table_body, 100), Category::NEW_PARAGRAPH);
    for (const auto& [body, location] : {std::pair{three_element_body(), 31}, std::pair{three_element_body(), -1},
                                         std::pair{Json::object(), 1}}) {
        try {
            (void)DocumentPasteWriter::get_paste_location_category(body, location);
            ADD_FAILURE() << location;
        } catch (const vesk_core::ValueError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Invalid paste location: " + std::to_string(location) + ". Document index out of range.");
        }
    }
    EXPECT_EQ(cc::to_string(Category::NEW_PARAGRAPH), "outside_paragraph");
}

bool styled(const std::shared_ptr<rq::structural_element::StructuralElement>& element) {
    return std::dynamic_pointer_cast<se::Paragraph>(element)->style.has_value();
}

TEST(PasteWriterChecks, EdgeParagraphsByLocation) {
    // P1 ends with its newline, P2 does not.
    struct Case {
        Category category;
        bool first_keeps;
        bool last_keeps;
    };
    for (const auto& c : {Case{Category::NEW_PARAGRAPH, true, false}, Case{Category::APPEND_PARAGRAPH, false, true},
                          Case{Category::INSIDE_PARAGRAPH, false, false}}) {
        rq::StructuralElementList list{text_paragraph("one\n"), text_paragraph("two")};
        DocumentPasteWriter::prevent_first_paragraph_style_and_numbering(list, c.category);
        DocumentPasteWriter::prevent_last_ignored_paragraph_style_and_numbering(list, c.category);
        EXPECT_EQ(styled(list[0]), c.first_keeps) << cc::to_string(c.category);
        EXPECT_EQ(styled(list[1]), c.last_keeps) << cc::to_string(c.category);
    }
    // A page break, an image or a footnote reference at the end is not a newline.
    for (auto last : {page_break(), image(), footnote({})}) {
        rq::StructuralElementList list{paragraph({run("a\n"), last})};
        DocumentPasteWriter::prevent_last_ignored_paragraph_style_and_numbering(list, Category::NEW_PARAGRAPH);
        EXPECT_FALSE(styled(list[0]));
    }
    // Tables are left alone at every location.
    const auto cell = [](int, int) { return rq::StructuralElementList{text_paragraph("x")}; };
    for (const auto category : {Category::NEW_PARAGRAPH, Category::APPEND_PARAGRAPH, Category::INSIDE_PARAGRAPH}) {
        rq::StructuralElementList list{table(1, 1, cell)};
        DocumentPasteWriter::prevent_first_paragraph_style_and_numbering(list, category);
        DocumentPasteWriter::prevent_last_ignored_paragraph_style_and_numbering(list, category);
        EXPECT_EQ(list.size(), 1u);
    }
}

TEST(PasteWriterChecks, ListsAreSplitAtTheirEdges) {
    rq::StructuralElementList inside{list({{"L1\n", 0}, {"L2\n", 1}, {"L3\n", 0}})};
    DocumentPasteWriter::prevent_first_paragraph_style_and_numbering(inside, Category::INSIDE_PARAGRAPH);
    DocumentPasteWriter::prevent_last_ignored_paragraph_style_and_numbering(inside, Category::INSIDE_PARAGRAPH);
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_FALSE(styled(inside[0]));
    EXPECT_EQ(std::dynamic_pointer_cast<se::BulletGroupParagraph>(inside[1])->elements.size(), 2u);

    rq::StructuralElementList open_end{list({{"L1\n", 0}, {"L2", 0}})};
    DocumentPasteWriter::prevent_first_paragraph_style_and_numbering(open_end, Category::NEW_PARAGRAPH);
    DocumentPasteWriter::prevent_last_ignored_paragraph_style_and_numbering(open_end, Category::NEW_PARAGRAPH);
    ASSERT_EQ(open_end.size(), 2u);
    EXPECT_FALSE(styled(open_end[1]));

    // A one-item list inside a paragraph: the first check takes its paragraph, and the
    // empty group left behind writes nothing.
    rq::StructuralElementList single{list({{"only", 0}})};
    auto segment = DocumentPasteWriter::build_segment_requests(single, 5, Category::INSIDE_PARAGRAPH);
    ASSERT_EQ(single.size(), 2u);
    for (const auto& request : segment.requests) EXPECT_FALSE(request.contains("createParagraphBullets"));
    EXPECT_EQ(segment.end - segment.start, 4);
}

TEST(PasteWriterChecks, EmptyStylesAreLeftOutOfTheBatch) {
    // The copy driver's ending page break: an empty paragraph style, appended at a
    // paragraph's end so that the style stays; and a run with an empty text style.
    rq::StructuralElementList list{paragraph({run("ab", Json::object()), run("c\n")}), paragraph({page_break()}, Json::object())};
    const auto segment = DocumentPasteWriter::build_segment_requests(list, 3, Category::APPEND_PARAGRAPH);
    for (const auto& request : segment.requests) {
        const auto& body = *request.begin();
        if (body.contains("fields")) {
            EXPECT_FALSE(body["fields"].get<std::string>().empty()) << request.dump();
        }
    }
    // The first paragraph's style goes by the first check; the empty styles by the mend.
    EXPECT_EQ(segment.requests.size(), 5u) << "2 runs, 1 page break, 2 text styles";
    EXPECT_EQ(segment.end, 3 + 5) << "leaving a style out moves no index";
}

// --- against the fake Docs ---------------------------------------------------------

class PasteIntoDocs : public ::testing::Test {
protected:
    PasteIntoDocs() : config_(std::make_shared<vesk_core::ConfigService>()) {
        for (const auto& [key, value] : google_.settings()) config_->set_override(key, value);
        const auto tokens = google_.issue_tokens("ada@example.com");
        credentials_ = std::make_unique<vesk_server_plugins::google::auth::GoogleCredentials>(
            tokens.access_token, tokens.refresh_token, std::nullopt, config_);
        service_ = std::make_unique<vesk_server_plugins::google_docs::services::GoogleDocsDocumentsService>(*credentials_);
    }

    Json body_of(const std::string& id) { return service_->get_document(Json{{"documentId", id}})["body"]; }

    std::pair<int, int> paste(const std::string& id, int location, rq::StructuralElementList list) {
        return DocumentPasteWriter(*service_).execute(id, body_of(id), location, list);
    }

    vesk_test::FakeDocsStore& docs() { return google_.docs(); }

    vesk_test::FakeGoogleServer google_;
    std::shared_ptr<vesk_core::ConfigService> config_;
    std::unique_ptr<vesk_server_plugins::google::auth::GoogleCredentials> credentials_;
    std::unique_ptr<vesk_server_plugins::google_docs::services::GoogleDocsDocumentsService> service_;
};

TEST_F(PasteIntoDocs, WrapperPassesItsParametersAndAnswersUnchanged) {
    const Json created = service_->create_document(Json{{"body", {{"title", "Notes"}}}});
    const std::string id = created["documentId"];
    EXPECT_EQ(created["title"], "Notes");
    (void)service_->get_document(Json{{"documentId", id}, {"suggestionsViewMode", nullptr}});
    (void)service_->get_document(Json{{"documentId", id}, {"suggestionsViewMode", "SUGGESTIONS_INLINE"}});
    const auto gets = google_.requests_to("/v1/documents/" + id);
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_FALSE(gets[0].has_query_param("suggestionsViewMode"));
    EXPECT_EQ(gets[1].query_param("suggestionsViewMode"), "SUGGESTIONS_INLINE");

    const Json params{{"documentId", id}, {"body", {{"requests", Json::array({rq::InsertText("hi").paste(1)})}}}};
    const Json answer = service_->batch_update_document(params);
    EXPECT_EQ(answer["replies"], Json::array({Json::object()}));
    EXPECT_EQ(docs().segment_text(id), "hi\n");
    try {
        (void)service_->get_document(Json{{"documentId", "missing"}});
        ADD_FAILURE();
    } catch (const vesk_server_plugins::google::oauth::GoogleApiError& error) {
        EXPECT_EQ(error.status_code(), 404);
    }
}

TEST_F(PasteIntoDocs, ParagraphsListAndTableReadBackInOneBatch) {
    const std::string id = docs().add_document("target", {"Hello world\n"});
    // Inside "Hello world" after "Hello": a paragraph end, a list of three levels, a
    // 1x2 table, and a last paragraph without its newline.
    rq::StructuralElementList content{
        text_paragraph(" there\n"),
        list({{"AAA\n", 0}, {"BBB\n", 1}, {"CCC\n", 2}}, "NUMBERED_DECIMAL_NESTED"),
        table(1, 2, [](int, int c) { return rq::StructuralElementList{text_paragraph(c == 0 ? "x" : "yz")}; }),
        paragraph({run("tail "), page_break()}),
    };
    const auto [start, end] = paste(id, 6, std::move(content));
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 6 + 7 + 12 + (3 + 1 + 4 + 3) + 6);
    EXPECT_EQ(docs().segment_text(id),
              "Hello there\nAAA\nBBB\nCCC\n\n<table><tr><td>x\n<td>yz\n</table>tail <pb> world\n");
    ASSERT_EQ(docs().batches().size(), 1u);
    // The list's marks at 16, 20 and 24 carry the nesting of their tabs.
    EXPECT_EQ(docs().bullet_at(id, 16), std::make_pair(std::string("NUMBERED_DECIMAL_NESTED"), 0));
    EXPECT_EQ(docs().bullet_at(id, 20), std::make_pair(std::string("NUMBERED_DECIMAL_NESTED"), 1));
    EXPECT_EQ(docs().bullet_at(id, 24), std::make_pair(std::string("NUMBERED_DECIMAL_NESTED"), 2));
    EXPECT_FALSE(docs().paragraph_style_at(id, 12).contains("namedStyleType")) << "the first paragraph lost its style";
    EXPECT_EQ(docs().paragraph_style_at(id, 16)["namedStyleType"], "HEADING_1");
}

TEST_F(PasteIntoDocs, FootnotesFilledInOneSecondBatch) {
    const std::string id = docs().add_document("target", {"ab\n"});
    rq::StructuralElementList list{paragraph({run("x"), footnote({text_paragraph("first note\n")}), run("y"),
                                              footnote({text_paragraph("second")}), run("\n")})};
    const auto [start, end] = paste(id, 3, std::move(list));
    EXPECT_EQ(end - start, 5);
    EXPECT_EQ(docs().segment_text(id), "abx<fn>y<fn>\n\n");
    const auto notes = docs().footnote_ids(id);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(docs().segment_text(id, notes[0]), " first note\n\n");
    EXPECT_EQ(docs().segment_text(id, notes[1]), " second\n");
    const auto batches = docs().batches();
    ASSERT_EQ(batches.size(), 2u) << "a paste is at most two writes";
    for (const auto& request : batches[1].body["requests"]) {
        const auto& body = *request.begin();
        const auto& where = body.contains("range") ? body["range"] : body["location"];
        EXPECT_TRUE(where["segmentId"] == notes[0] || where["segmentId"] == notes[1]);
    }
}

TEST_F(PasteIntoDocs, NothingIsWrittenWhenThePasteCannotBeBuilt) {
    const std::string id = docs().add_document("target", {"abc\n"});
    EXPECT_THROW(paste(id, 9, {text_paragraph("x\n")}), vesk_core::ValueError);
    rq::StructuralElementList bad_note{
        paragraph({run("a"), footnote({std::make_shared<se::Table>(2, 1, std::vector<Json>{}, std::vector<se::TableRow>{})})})};
    EXPECT_THROW(paste(id, 1, std::move(bad_note)), std::invalid_argument);
    EXPECT_TRUE(docs().batches().empty());

    // An empty list still sends its one (empty) batch, and the range is empty.
    EXPECT_EQ(paste(id, 2, {}), std::make_pair(2, 2));
    EXPECT_EQ(docs().batches().size(), 1u);
}

TEST_F(PasteIntoDocs, DocsRefusalsKeepTheirStatusAndLeaveTheDocument) {
    const std::string id = docs().add_document("target", {"abc\n"});
    const Json refused{{"documentId", id},
                       {"body", {{"requests", Json::array({rq::InsertText("zz").paste(1),
                                                           rq::UpdateTextStyle(Json::object()).paste(1)})}}}};
    try {
        (void)service_->batch_update_document(refused);
        ADD_FAILURE();
    } catch (const vesk_server_plugins::google::oauth::GoogleApiError& error) {
        EXPECT_EQ(error.status_code(), 400);
        EXPECT_NE(error.message().find("At least one field must be specified"), std::string::npos) << error.message();
    }
    EXPECT_EQ(docs().segment_text(id), "abc\n") << "a refused batch changes nothing";
    for (const Json& request : {rq::InsertText("x").paste(9), rq::UpdateTextStyle(bold(), 0).paste(1),
                                rq::UpdateTextStyle(bold(), 9).paste(1), Json{{"deleteEverything", Json::object()}}}) {
        EXPECT_THROW((void)service_->batch_update_document(
                         Json{{"documentId", id}, {"body", {{"requests", Json::array({request})}}}}),
                     vesk_server_plugins::google::oauth::GoogleApiError)
            << request.dump();
    }
    EXPECT_EQ(docs().segment_text(id), "abc\n");
}

}  // namespace paste_writer_test
