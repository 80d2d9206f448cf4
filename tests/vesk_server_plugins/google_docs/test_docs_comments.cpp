// The comment routes against the fake Drive: one page with its meta and the end-time
// filter, and the summary's counts, contributors, mentions and type guard.
#include <gtest/gtest.h>

#include "docs_host.hpp"
#include "vesk_server_plugins/google_docs/helper/summarize_comment.hpp"

namespace docs_test {

Json comment(const std::string& author_email, const std::string& name, bool resolved, const std::string& content,
             Json replies = Json::array()) {
    Json author{{"displayName", name}};
    if (!author_email.empty()) author["emailAddress"] = author_email;
    return Json{{"author", author}, {"resolved", resolved}, {"content", content}, {"replies", replies}};
}
Json reply(const std::string& author_email, const std::string& name, const std::string& content) {
    Json author{{"displayName", name}};
    if (!author_email.empty()) author["emailAddress"] = author_email;
    return Json{{"author", author}, {"content", content}};
}

class DocsComments : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(host.link(), 307);
        document = host.google.drive().add_file(Json{{"name", "Plan"}, {"mimeType", kDocsMime}});
    }
    DocsHost host;
    std::string document;
};

TEST_F(DocsComments, ListAnswersOnePageWithItsMetaAndTheEndFilter) {
    auto& drive = host.google.drive();
    for (int i = 0; i < 3; ++i) {
        Json c = comment("a@example.com", "A", false, "c" + std::to_string(i));
        c["modifiedTime"] = "2024-01-0" + std::to_string(i + 1) + "T12:00:00.000Z";
        drive.add_comment(document, c);
    }
    host.google.clear_requests();
    const auto first = host.post("/list_comments", Json{{"document_id", document}, {"page_size", 2}});
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body["data"].size(), 2u);
    EXPECT_EQ(first.body["meta"]["has_next"], true);
    const auto call = host.requests_to("/comments").at(0);
    EXPECT_EQ(call.query_param("pageSize"), "2");
    EXPECT_EQ(call.query_param("fields"), "*");
    EXPECT_FALSE(call.has_query_param("includeDeleted"));
    EXPECT_FALSE(call.has_query_param("startModifiedTime"));
    const auto second = host.post("/list_comments", Json{{"document_id", document}, {"page_size", 2},
                                                          {"page_token", first.body["meta"]["forwards_cursor"]}});
    EXPECT_EQ(second.body["data"].size(), 1u);
    EXPECT_EQ(second.body["meta"], (Json{{"has_next", false}, {"forwards_cursor", nullptr}}));

    // Later than the end (as instants; no zone means UTC) is left out; Drive's meta stays.
    const auto ended = host.post("/list_comments", Json{{"document_id", document}, {"page_size", 2},
                                                         {"end_modified_time", "2024-01-01T13:00:00+01:00"}});
    ASSERT_EQ(ended.status, 200);
    ASSERT_EQ(ended.body["data"].size(), 1u);
    EXPECT_EQ(ended.body["data"][0]["content"], "c0");
    EXPECT_EQ(ended.body["meta"]["has_next"], true);
    EXPECT_EQ(host.post("/list_comments", Json{{"document_id", document}, {"end_modified_time", "2024-01-02T12:00:00"}})
                  .body["data"].size(),
              2u);

    for (const Json& bad : {Json{{"document_id", document}, {"page_size", 0}},
                            Json{{"document_id", document}, {"page_size", 101}},
                            Json{{"document_id", document}, {"end_modified_time", "yesterday"}}, Json::object()}) {
        EXPECT_EQ(host.post("/list_comments", bad).status, 422) << bad.dump();
    }
}

TEST_F(DocsComments, SummaryCountsThreadsWritersAndMentions) {
    auto& drive = host.google.drive();
    // Ada is the caller. Thread 1 mentions her in its second reply; thread 2 is
    // resolved and mentions her; thread 3 writes her address without "@" and in capitals.
    drive.add_comment(document, comment("a@example.com", "A", false, "first",
                                        {reply("a@example.com", "A", "me"), reply("b@example.com", "Same", "cc @ada@example.com")}));
    drive.add_comment(document, comment("c@example.com", "Same", true, "@ada@example.com.uk look"));
    drive.add_comment(document, comment("", "Anon", false, "ada@example.com @ADA@example.com",
                                        {reply("", "Anon", "x"), Json{{"content", "no author"}}}));
    const auto answer = host.post("/summarize_comments", Json{{"document_id", document}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    const Json& data = answer.body["data"];
    EXPECT_EQ(data["all_comments"], (Json{{"resolved", 1}, {"unresolved", 2}}));
    EXPECT_EQ(data["for_you_comments"], (Json{{"resolved", 1}, {"unresolved", 1}}));
    EXPECT_EQ(data["summarized_contributors"]["by_email"],
              (Json::array({Json{{"email", "a@example.com"}, {"count", 1}}, Json{{"email", "b@example.com"}, {"count", 1}},
                            Json{{"email", "c@example.com"}, {"count", 1}}, Json{{"email", "Hidden"}, {"count", 1}}})));
    EXPECT_EQ(data["summarized_contributors"]["by_name"],
              (Json::array({Json{{"name", "A"}, {"count", 1}}, Json{{"name", "Same"}, {"count", 2}},
                            Json{{"name", "Anon"}, {"count", 1}}, Json{{"name", "Hidden"}, {"count", 1}}})));
    EXPECT_EQ(answer.body["meta"], nullptr);
}

TEST_F(DocsComments, SummaryReadsEveryPageAndGuardsTheType) {
    auto& drive = host.google.drive();
    const auto docx = drive.add_file(
        Json{{"name", "r.docx"}, {"mimeType", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"}});
    for (int i = 0; i < 250; ++i) drive.add_comment(docx, comment("a@example.com", "A", i % 2 == 0, "c"));
    host.google.clear_requests();
    const auto answer = host.post("/summarize_comments", Json{{"document_id", docx}});
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["data"]["all_comments"], (Json{{"resolved", 125}, {"unresolved", 125}}));
    EXPECT_EQ(answer.body["data"]["summarized_contributors"]["by_email"][0]["count"], 250);
    const auto pages = host.requests_to("/comments");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].query_param("pageSize"), "100");
    EXPECT_EQ(host.post("/summarize_comments", Json{{"document_id", document}}).body["data"]["all_comments"],
              (Json{{"resolved", 0}, {"unresolved", 0}}));

    for (const char* type : {"application/vnd.google-apps.spreadsheet", "application/pdf",
                             "application/vnd.google-apps.folder"}) {
        const auto other = drive.add_file(Json{{"name", "x"}, {"mimeType", type}});
        host.google.clear_requests();
        const auto refused = host.tool("summarize_comments", Json{{"document_id", other}});
        EXPECT_EQ(refused["isError"], true) << type;
        EXPECT_EQ(refused["structuredContent"]["error"], "Unsupported file type. Only Google Docs files are supported.");
        EXPECT_TRUE(host.requests_to("/comments").empty());
        EXPECT_TRUE(host.requests_to("/userinfo").empty());
    }
}

}  // namespace docs_test
