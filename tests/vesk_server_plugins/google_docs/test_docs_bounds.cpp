// The Docs routes and tools against answers that cannot be trusted (comment pages that
// never end, document indices past any document) and caller values at their edges:
// document ids that would leave their path segment, indices at the ends of the int range.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "docs_host.hpp"

namespace docs_test {

using google_test::tool_error;

using Endless = vesk_test::FakeDriveStore::EndlessPages;

class DocsBounds : public ::testing::Test {
protected:
    DocsBounds() {
        EXPECT_EQ(host.link(), 307);
        host.google.clear_requests();
    }
    DocsHost host;
};

TEST_F(DocsBounds, DocumentIdsThatWouldLeaveTheirSegmentAre422NamingTheField) {
    struct Case {
        const char* route;
        const char* field;
        Json others;
    };
    const std::vector<Case> cases{
        {"/get_document", "document_id", Json::object()},
        {"/update_document", "document_id", Json{{"requests", Json::array()}}},
        {"/list_comments", "document_id", Json::object()},
        {"/summarize_comments", "document_id", Json::object()},
        {"/update_document_markdown", "document_id", Json{{"markdown_content", "# Title"}}},
        {"/copy_content", "source_document_id", Json{{"destination_document_id", "d1"}, {"destination_index", 1}}},
        {"/copy_content", "destination_document_id", Json{{"source_document_id", "s1"}, {"destination_index", 1}}},
    };
    for (const std::string value : {"", ".", "..", "%2e", "%2E%2e"}) {
        for (const auto& c : cases) {
            Json body = c.others;
            body[c.field] = value;
            const auto answer = host.post(c.route, body);
            ASSERT_EQ(answer.status, 422) << c.route << " " << body.dump() << " " << answer.body.dump();
            EXPECT_EQ(answer.body["detail"][0]["loc"], Json::array({"body", c.field})) << c.route << " " << value;
        }
    }
    EXPECT_TRUE(host.google.requests().empty()) << "nothing reached Google";
    EXPECT_EQ(tool_error(host.tool("get_document", Json{{"document_id", ".."}})),
              "1 validation error for request\nbody.document_id\n  Value error, document_id must not be '.' or '..' "
              "[type=value_error]");

    (void)host.post("/get_document", Json{{"document_id", "a/b:batchUpdate"}});
    const auto sent = host.requests_to("/v1/documents");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/v1/documents/a%2Fb%3AbatchUpdate");
}

TEST_F(DocsBounds, CommentPagesThatNeverEndAre502NamingDriveAndTheCap) {
    const auto document = host.google.drive().add_file(Json{{"name", "Notes"}, {"mimeType", kDocsMime}});
    host.google.drive().set_endless_pages(Endless::FreshTokens);
    const auto answer = host.post("/summarize_comments", Json{{"document_id", document}});
    EXPECT_EQ(answer.status, 502) << answer.body.dump();
    EXPECT_EQ(answer.body["detail"],
              "Google Drive kept answering with more pages; the listing was stopped at 1000 pages.");
    EXPECT_EQ(host.requests_to("/comments").size(), 1000u);

    host.google.drive().set_endless_pages(Endless::SameToken);
    host.google.clear_requests();
    EXPECT_EQ(tool_error(host.tool("summarize_comments", Json{{"document_id", document}})),
              "Google Drive named a page it had already given; the listing was stopped.");
    EXPECT_EQ(host.requests_to("/comments").size(), 2u);
}

TEST_F(DocsBounds, CopyIndicesAtTheEndsOfTheIntRangeNeverOverflow) {
    auto& docs = host.google.docs();
    const auto source = docs.add_document("Source", {"Alpha\n", "Beta\n"});
    const auto target = docs.add_document("Target", {"Start\n"});
    const auto copied = host.post("/copy_content", Json{{"source_document_id", source},
                                                        {"start_index", std::numeric_limits<int>::min()},
                                                        {"end_index", std::numeric_limits<int>::max()},
                                                        {"destination_document_id", target},
                                                        {"destination_index", 1}});
    ASSERT_EQ(copied.status, 200) << copied.body.dump();
    EXPECT_EQ(docs.segment_text(target), "Alpha\nBeta\nStart\n");
    const auto far = host.post("/copy_content", Json{{"source_document_id", source},
                                                     {"destination_document_id", target},
                                                     {"destination_index", std::numeric_limits<int>::max()}});
    EXPECT_EQ(far.status, 400);
    EXPECT_EQ(far.body["detail"], "Invalid paste location: 2147483647. Document index out of range.");
}

TEST_F(DocsBounds, AnIndexPastAnyDocumentIs502) {
    const auto target = host.google.docs().add_document("Target", {"Start\n"});
    const Json element{{"startIndex", 1},
                       {"endIndex", std::numeric_limits<std::int64_t>::max()},
                       {"paragraph", {{"elements", Json::array()}}}};
    host.google.docs().fail_next(200, Json{{"documentId", "s1"}, {"body", {{"content", {element}}}}}.dump());
    const auto answer = host.post("/copy_content", Json{{"source_document_id", "s1"},
                                                        {"destination_document_id", target},
                                                        {"destination_index", 1}});
    EXPECT_EQ(answer.status, 502) << answer.body.dump();
    EXPECT_EQ(answer.body["detail"], "Google Docs answered an index out of range: 'endIndex'.");
}

}  // namespace docs_test
