// A 2xx without content is no answer to a route that needs the document or the reply of
// its batch update: 502 naming the status, over HTTP and MCP alike.
#include <gtest/gtest.h>

#include <string>

#include "docs_host.hpp"

namespace docs_answers_without_content_test {

using docs_test::DocsHost;
using vesk_core::Json;

constexpr const char* kNoContent = "Google's docs API answered 204 with no content.";

class DocsAnswersWithoutContent : public ::testing::Test {
protected:
    DocsAnswersWithoutContent() {
        EXPECT_EQ(host.link(), 307);
        document = host.google.docs().add_document("Notes", {"Hello"});
    }
    DocsHost host;
    std::string document;
};

TEST_F(DocsAnswersWithoutContent, ARouteThatNeedsTheDocumentIs502On204) {
    const struct {
        const char* route;
        const char* tool;
        Json body;
    } roads[] = {
        {"/get_document", "get_document", Json{{"document_id", document}}},
        {"/update_document", "update_document",
         Json{{"document_id", document},
              {"requests", Json::array({Json{{"insertText", Json{{"location", Json{{"index", 1}}}, {"text", "A"}}}}})}}},
        {"/create_document", "create_document", Json{{"title", "Plan"}}},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.route);
        host.google.docs().fail_next(204, "");
        const auto answer = host.post(road.route, road.body);
        EXPECT_EQ(answer.status, 502) << answer.body.dump();
        EXPECT_EQ(answer.body.value("detail", std::string()), kNoContent) << answer.body.dump();

        host.google.docs().fail_next(204, "");
        const Json result = host.tool(road.tool, road.body);
        EXPECT_TRUE(result.value("isError", false)) << result.dump();
        EXPECT_EQ(result.value("structuredContent", Json::object()).value("error", std::string()), kNoContent);
    }
}

}  // namespace docs_answers_without_content_test
