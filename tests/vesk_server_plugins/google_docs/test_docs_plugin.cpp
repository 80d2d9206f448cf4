// The Docs plug-in as the host builds it: identity, scopes, route table and tools, the
// credential choice, and the document and copy routes over HTTP and MCP against the
// fake Docs and Drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "docs_host.hpp"
#include "vesk_server_plugins/google/auth/auth.hpp"

namespace docs_test {

class DocsPlugin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(host.link(), 307); }
    DocsHost host;
};

TEST_F(DocsPlugin, IdentityScopesAndRouteTableInOrder) {
    auto& plugin = host.docs_plugin();
    EXPECT_EQ(plugin.name(), "google_docs");
    EXPECT_EQ(plugin.version(), "0.1.0");
    EXPECT_EQ(plugin.description(), "Google Docs API plugin");
    std::vector<std::string> paths;
    for (const auto& route : plugin.router()->get_routes()) paths.push_back(route.path);
    const std::vector<std::string> docs{"/get_document",  "/list_documents",           "/create_document",
                                        "/update_document", "/copy_content",           "/update_document_markdown",
                                        "/list_comments", "/summarize_comments"};
    // The integration routes first, then exactly the eight Docs routes in order.
    ASSERT_GE(paths.size(), docs.size());
    EXPECT_EQ(std::vector<std::string>(paths.end() - static_cast<long>(docs.size()), paths.end()), docs);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/userinfo"), 0);
    EXPECT_EQ(host.post("/userinfo").status, 404);

    const auto started = host.post("/integrations", Json{{"callback_url", google_test::kCallback}});
    const auto query = google_test::GoogleHost::query_of(started.body["data"]["url"].get<std::string>());
    EXPECT_EQ(query.at("scope"),
              "openid https://www.googleapis.com/auth/userinfo.email https://www.googleapis.com/auth/userinfo.profile "
              "https://www.googleapis.com/auth/documents https://www.googleapis.com/auth/drive "
              "https://www.googleapis.com/auth/drive.file");
    EXPECT_EQ(query.at("redirect_uri"), host.base_url() + "/connectors/google_docs/success-authorize-callback");
}

TEST_F(DocsPlugin, ToolsCarryTheHandlerNamesAndTheirDocumentation) {
    const Json tools = host.generator.mcps()->at("google_docs")->list_tools().at("tools");
    std::map<std::string, Json> by_name;
    for (const auto& tool : tools) by_name[tool["name"].get<std::string>()] = tool;
    std::set<std::string> names;
    for (const auto& [name, tool] : by_name) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"google_docs_get_document", "google_docs_list_documents",
                                            "google_docs_create_document", "google_docs_update_document",
                                            "google_docs_copy_content", "google_docs_update_document_markdown",
                                            "google_docs_list_comments", "google_docs_summarize_comments"}));
    const std::string args = "\n\n            Args:\n                request: The request object.\n"
                             "                http_headers: The HTTP headers.\n";
    EXPECT_EQ(by_name["google_docs_get_document"]["description"], "Get a Google Doc by ID." + args + "            ");
    EXPECT_EQ(by_name["google_docs_list_documents"]["description"],
              "List Google Docs in Google Drive.\n\n            \"Args:\n                request: The request object.\n"
              "                http_headers: The HTTP headers.\n            ");
    EXPECT_EQ(by_name["google_docs_summarize_comments"]["description"],
              "Summarize comments in a Google Doc file." + args +
                  "\n            Returns:\n                The summary of comments in the document.\n            ");
}

TEST_F(DocsPlugin, AnAccountLinkedElsewhereIsNotFoundAndMasterKeysUseTheDefault) {
    const auto other = host.new_caller("other", false);
    host.google.clear_requests();
    for (const char* route : {"/get_document", "/list_documents", "/copy_content", "/list_comments"}) {
        const auto answer = host.call("POST", std::string(kDocsBase) + route, other.headers(),
                                      Json{{"document_id", "d"}, {"source_document_id", "d"},
                                           {"destination_document_id", "d"}, {"destination_index", 1}});
        EXPECT_EQ(answer.status, 404) << route;
        EXPECT_EQ(answer.body["detail"],
                  "Integration does not exist: No DEFAULT account found on google_docs. Please integrate first.");
    }
    EXPECT_TRUE(host.google.requests().empty());

    const httplib::Headers master{{"X-Api-Key", kDocsMasterKey}};
    EXPECT_EQ(host.call("POST", std::string(kDocsBase) + "/list_documents", master).status, 503);
    const auto tokens = host.google.issue_tokens("grace@example.com");
    host.docs_plugin().with_authentication_scheme(std::make_shared<const vesk_server_plugins::google::auth::GoogleCredentials>(
        tokens.access_token, tokens.refresh_token, std::nullopt, host.config));
    const auto id = host.google.docs().add_document("Grace's", {"Hello\n"});
    const auto read = host.call("POST", std::string(kDocsBase) + "/get_document", master, Json{{"document_id", id}});
    ASSERT_EQ(read.status, 200) << read.body.dump();
    EXPECT_EQ(read.body["data"]["document_id"], id);
}

TEST_F(DocsPlugin, DocumentRoutesSendTheirParameterMaps) {
    auto& drive = host.google.drive();
    const auto folder = drive.add_file(Json{{"name", "Team"}, {"mimeType", "application/vnd.google-apps.folder"}});

    // A create without a folder is one call; with one, the document moves out of the root.
    host.google.clear_requests();
    const auto plain = host.post("/create_document", Json{{"title", "Plain"}, {"folder_parent_id", ""}});
    ASSERT_EQ(plain.status, 200) << plain.body.dump();
    EXPECT_EQ(host.requests_to("/drive/v3/").size(), 0u);
    const auto filed = host.post("/create_document", Json{{"title", "Filed"}, {"folder_parent_id", folder}});
    ASSERT_EQ(filed.status, 200) << filed.body.dump();
    const std::string filed_id = filed.body["data"]["document_id"].get<std::string>();
    EXPECT_EQ(filed.body["data"]["title"], "Filed");  // the Docs answer, not Drive's file
    const auto moves = host.requests_to("/drive/v3/files/" + filed_id);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].query_param("addParents"), folder);
    EXPECT_EQ(moves[0].query_param("removeParents"), "root");
    EXPECT_EQ(drive.file(filed_id)->at("parents"), Json::array({folder}));

    // The list: the type filter alone, and with the caller's query.
    drive.add_file(Json{{"name", "notes.txt"}, {"mimeType", "text/plain"}});
    host.google.clear_requests();
    const auto all = host.post("/list_documents", Json{{"page_size", 1}});
    ASSERT_EQ(all.status, 200) << all.body.dump();
    EXPECT_EQ(all.body["data"].size(), 1u);
    EXPECT_EQ(all.body["meta"]["has_next"], true);
    const auto list_call = host.requests_to("/drive/v3/files").at(0);
    EXPECT_EQ(list_call.query_param("q"), "mimeType='application/vnd.google-apps.document' or "
                                          "mimeType='application/vnd.openxmlformats-officedocument.wordprocessingml."
                                          "document'");
    EXPECT_EQ(list_call.query_param("fields"), "*");
    const auto next = host.post("/list_documents", Json{{"page_size", 1}, {"page_token", all.body["meta"]["forwards_cursor"]}});
    EXPECT_EQ(next.body["meta"], (Json{{"has_next", false}, {"forwards_cursor", nullptr}}));
    const auto named = host.post("/list_documents", Json{{"query", "name = 'Filed'"}});
    ASSERT_EQ(named.body["data"].size(), 1u) << named.body.dump();
    EXPECT_EQ(named.body["data"][0]["id"], filed_id);
    EXPECT_EQ(host.requests_to("/drive/v3/files").back().query_param("q"),
              "(mimeType='application/vnd.google-apps.document' or mimeType='application/"
              "vnd.openxmlformats-officedocument.wordprocessingml.document') and (name = 'Filed')");

    // get: the view mode only when given; update: writeControl only when given.
    host.google.clear_requests();
    EXPECT_EQ(host.post("/get_document", Json{{"document_id", filed_id}}).status, 200);
    EXPECT_FALSE(host.requests_to("/v1/documents").at(0).has_query_param("suggestionsViewMode"));
    const Json insert{{"insertText", {{"text", "Hi"}, {"location", {{"index", 1}}}}}};
    const auto updated = host.post("/update_document", Json{{"document_id", filed_id}, {"requests", {insert}}});
    ASSERT_EQ(updated.status, 200) << updated.body.dump();
    auto batches = host.google.docs().batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].body, (Json{{"requests", {insert}}}));
    const auto revision = host.post("/get_document", Json{{"document_id", filed_id}}).body["data"]["revision_id"];
    host.post("/update_document", Json{{"document_id", filed_id}, {"requests", Json::array()},
                                       {"write_control", {{"requiredRevisionId", revision}}}});
    batches = host.google.docs().batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_TRUE(batches[1].body.contains("writeControl"));
    EXPECT_EQ(host.google.docs().segment_text(filed_id), "Hi\n");

    EXPECT_EQ(host.post("/create_document", Json::object()).status, 422);
    EXPECT_EQ(host.post("/update_document", Json{{"document_id", filed_id}, {"requests", {1}}}).status, 422);
}

TEST_F(DocsPlugin, CopyReadsOnceForOneDocumentAndAnswersThePastedRange) {
    auto& docs = host.google.docs();
    const auto source = docs.add_document("Source", {"Alpha\n", "Beta\n"});
    const auto target = docs.add_document("Target", {"Start\n"});

    host.google.clear_requests();
    const auto copied = host.post("/copy_content", Json{{"source_document_id", source}, {"end_index", 7},
                                                        {"destination_document_id", target}, {"destination_index", 1},
                                                        {"response_fields", {"document_id"}}});
    ASSERT_EQ(copied.status, 200) << copied.body.dump();
    // Never narrowed: the body has no response_fields.
    EXPECT_EQ(copied.body["data"], (Json{{"document_id", target}, {"paste_start_index", 1}, {"paste_end_index", 7}}));
    EXPECT_EQ(docs.segment_text(target), "Alpha\nStart\n");
    EXPECT_EQ(host.requests_to("/v1/documents/" + source).size(), 1u);

    // The same document: one read, then the paste; a page break closes the pasted text.
    host.google.clear_requests();
    const auto same = host.tool("copy_content", Json{{"source_document_id", source}, {"start_index", 7},
                                                    {"destination_document_id", source}, {"destination_index", 1},
                                                    {"add_ending_page_break", true}});
    ASSERT_EQ(same["isError"], false) << same.dump();
    std::size_t reads = 0;
    for (const auto& request : host.requests_to("/v1/documents/" + source)) reads += request.method == "GET";
    EXPECT_EQ(reads, 1u);
    EXPECT_EQ(docs.segment_text(source), "Beta\n<pb>Alpha\nBeta\n");

    // A bad range fails after the source read, before any other call.
    host.google.clear_requests();
    const auto refused = host.post("/copy_content", Json{{"source_document_id", source}, {"start_index", 5},
                                                         {"end_index", 5}, {"destination_document_id", target},
                                                         {"destination_index", 1}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body["detail"], "start_index must be less than end_index");
    EXPECT_EQ(host.requests_to("/v1/documents").size(), 1u);
    const auto outside = host.post("/copy_content", Json{{"source_document_id", source},
                                                         {"destination_document_id", target}, {"destination_index", 99}});
    EXPECT_EQ(outside.status, 400);
    EXPECT_EQ(outside.body["detail"], "Invalid paste location: 99. Document index out of range.");
    EXPECT_EQ(host.post("/copy_content", Json{{"source_document_id", source}}).status, 422);
}

}  // namespace docs_test
