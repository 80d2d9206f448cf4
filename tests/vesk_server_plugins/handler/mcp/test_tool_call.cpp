#include <gtest/gtest.h>

#include "mcp_test_host.hpp"
#include "vesk_core/http/response.hpp"
#include "vesk_server_plugins/handler/mcp/tool_arguments.hpp"

using mcp_fixture::McpTestHost;
using vesk_core::Json;
namespace mcp = vesk_server_plugins::handler::mcp;

namespace {

Json echo_request(const char* message = "hi") { return Json{{"request", {{"message", message}}}}; }

TEST(ToolCall, ResultFormsFollowTheWrappedResponse) {
    McpTestHost host;
    struct Case {
        const char* tool;
        Json arguments;
        Json structured;
        bool is_error;
    };
    const Json empty_request = {{"request", Json::object()}};
    const Case cases[] = {
        {"fixture_echo", Json{{"request", {{"message", "ab"}, {"repeat", 2}}}},
         Json{{"data", {{"message", "abab"}, {"x_api_key", "test-key"}, {"authorization", nullptr}}}, {"meta", nullptr}},
         false},
        // keys in snake case in data only; meta as given
        {"fixture_pair", empty_request,
         Json{{"data", {{"item_count", 2}, {"items", {{{"full_name", "a"}}}}}}, {"meta", {{"nextPage", 3}}}}, false},
        // a plain response's status does not travel; its body is the data as over HTTP,
        // where the envelope carries the raw body as text
        {"fixture_created", empty_request,
         Json{{"data", vesk_core::http::Response::json(Json{{"id", 7}}, 201).body()}, {"meta", nullptr}}, false},
        {"fixture_redirect", empty_request, Json{{"redirect", "https://example.com/next?a=1"}, {"status", 307}}, false},
        {"fixture_stream", empty_request,
         Json{{"error", "Request is correct and response is fetched, but we do not know how to handle it."}}, true},
        // an error with an HTTP status gives its message only
        {"fixture_fail", empty_request, Json{{"error", "Nothing here."}}, true},
        {"fixture_lookup", Json{{"item_id", "x1"}}, Json{{"data", {{"item_id", "x1"}, {"limit", nullptr}}}, {"meta", nullptr}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        const auto result = host.call(c.tool, c.arguments);
        EXPECT_EQ(result.at("structuredContent"), c.structured);
        EXPECT_EQ(result.at("isError"), c.is_error);
        EXPECT_EQ(Json::parse(result.at("content")[0].at("text").get<std::string>()), c.structured);
    }
}

TEST(ToolCall, ResponseFieldsFilterTheDataAsOverHttp) {
    McpTestHost host;
    const auto result = host.call("fixture_echo", Json{{"request", {{"message", "m"}, {"response_fields", {"message"}}}}});
    EXPECT_EQ(result.at("structuredContent"), Json({{"data", {{"message", "m"}}}, {"meta", nullptr}}));
}

TEST(ToolCall, RefusedArgumentsAreAnErrorResultAndTheHandlerDoesNotRun) {
    McpTestHost host;
    const std::pair<Json, const char*> cases[] = {
        {Json::object(), "1 validation error for fixture_echoArguments\nrequest\n  Field required [type=missing]"},
        {Json{{"request", {{"message", ""}}}}, "request.message"},
        {Json{{"request", {{"message", "x"}, {"repeat", 9}}}}, "request.repeat"},
        {Json{{"request", "text"}}, "1 validation error for fixture_echoArguments\nrequest\n"},
        {Json{{"item_id", 5}}, "item_id"},
    };
    for (const auto& [arguments, expected] : cases) {
        SCOPED_TRACE(arguments.dump());
        const char* tool = arguments.contains("item_id") ? "fixture_lookup" : "fixture_echo";
        const auto result = host.call(tool, arguments);
        EXPECT_EQ(result.at("isError"), true);
        const auto message = result.at("structuredContent").at("error").get<std::string>();
        EXPECT_NE(message.find(expected), std::string::npos) << message;
    }
    // The background route validates before its handler could leave work behind.
    host.call("fixture_background", Json{{"request", {{"repeat", 1}}}});
    EXPECT_TRUE(host.plugin().background_log().empty());
}

TEST(ToolCall, TheApiKeyIsCheckedFirstUnlessTheRouteIsPublic) {
    McpTestHost host;
    for (const std::string key : {"", "wrong-key", "wrong-key:token", ":token"}) {
        SCOPED_TRACE(key);
        // A bad key wins over bad arguments.
        // The refusal has the form of every tool error (a wrong user token's too).
        const auto result = host.call("fixture_echo", Json::object(), key);
        EXPECT_EQ(result.at("isError"), true);
        EXPECT_EQ(result.at("structuredContent"), Json({{"error", "Invalid API key."}}));
        EXPECT_EQ(Json::parse(result.at("content")[0].at("text").get<std::string>()), result.at("structuredContent"));
    }
    EXPECT_EQ(host.call("fixture_public_info", Json::object(), "wrong:tok").at("structuredContent"),
              Json({{"data", {{"key", "wrong"}}}, {"meta", nullptr}}));
    EXPECT_EQ(host.call("fixture_echo", echo_request(), "test-key:user-token").at("isError"), false);

    McpTestHost open(/*with_authentication=*/false);
    EXPECT_EQ(open.call("fixture_echo", echo_request(), "").at("structuredContent").at("data").at("x_api_key"), "");
}

TEST(ToolCall, ColonFormKeyCarriesTheUsersToken) {
    McpTestHost host;
    const auto data = [&](const std::string& key, std::vector<std::pair<std::string, std::string>> extra = {}) {
        return host.call("fixture_echo", echo_request(), key, std::move(extra)).at("structuredContent").at("data");
    };
    auto seen = data("test-key:tok:with:colons");
    EXPECT_EQ(seen.at("x_api_key"), "test-key");
    EXPECT_EQ(seen.at("authorization"), "Bearer tok:with:colons");
    seen = data("test-key:tok", {{"Authorization", "Bearer own"}});
    EXPECT_EQ(seen.at("authorization"), "Bearer own");
    seen = data("test-key");
    EXPECT_EQ(seen.at("authorization"), nullptr);
}

TEST(ColonRule, SplitsAtTheFirstColonAndKeepsTheHeadersSpelling) {
    using mcp::protocol::HeaderList;
    struct Case {
        HeaderList in;
        HeaderList out;
    };
    const Case cases[] = {
        {{{"X-Api-Key", "k:t"}}, {{"X-Api-Key", "k"}, {"Authorization", "Bearer t"}}},
        {{{"X-API-KEY", "k:t:u"}}, {{"X-API-KEY", "k"}, {"Authorization", "Bearer t:u"}}},
        {{{"x-api-key", "k:"}}, {{"x-api-key", "k"}, {"Authorization", "Bearer "}}},
        {{{"x-api-key", ":t"}}, {{"x-api-key", ""}, {"Authorization", "Bearer t"}}},
        {{{"x-api-key", "k:t"}, {"authorization", "Basic x"}}, {{"x-api-key", "k"}, {"authorization", "Basic x"}}},
        {{{"x-api-key", "plain"}}, {{"x-api-key", "plain"}}},
        {{{"accept", "a:b"}}, {{"accept", "a:b"}}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        const auto processed = mcp::process_colon_separated_api_key(c.in);
        EXPECT_EQ(processed, c.out) << (c.in.empty() ? "" : c.in.front().second);
    }
}

TEST(ToolCall, BackgroundWorkRunsAfterTheAnswerInOrderAndNotAfterAFailure) {
    McpTestHost host;
    auto result = host.call("fixture_background", echo_request("job"));
    EXPECT_EQ(result.at("structuredContent").at("data"), "queued");
    EXPECT_EQ(host.plugin().background_log(), (std::vector<std::string>{"job:first", "job:second"}));

    result = host.call("fixture_background", echo_request("boom"));
    EXPECT_EQ(result.at("structuredContent").at("error"), "Work refused.");
    EXPECT_EQ(host.plugin().background_log().size(), 2u);
}

TEST(ToolCall, BackgroundWorkWaitsForTheResponse) {
    McpTestHost host;
    vesk_core::http::Request request("POST", "/fixture/mcp");
    request.add_header("Content-Type", "application/json").add_header("X-Api-Key", "test-key");
    request.set_body(Json{{"jsonrpc", "2.0"},
                          {"id", 1},
                          {"method", "tools/call"},
                          {"params", {{"name", "fixture_background"}, {"arguments", echo_request("later")}}}}
                         .dump());
    const auto response = host.app.handle(request);
    EXPECT_EQ(response.status(), 200);
    EXPECT_TRUE(host.plugin().background_log().empty());  // handed to the application, not run
    EXPECT_EQ(request.background_tasks().size(), 2u);
}

TEST(ToolCall, DroppedFieldsTakeTheirDefaultsWhateverTheCallerSends) {
    McpTestHost host;
    const auto result = host.call(
        "fixture_upload",
        Json{{"request", {{"name", "a.pdf"}, {"file", "not a file"}, {"attachments", {"x"}}, {"mime_type", "application/pdf"}}}});
    EXPECT_EQ(result.at("structuredContent").at("data"),
              Json({{"name", "a.pdf"}, {"had_file", false}, {"attachments", 0}, {"mime_type", "application/pdf"}}));
    const auto refused = host.call("fixture_upload", Json{{"request", {{"name", "a"}, {"mime_type", "image/gif"}}}});
    EXPECT_EQ(refused.at("isError"), true);
}

}  // namespace
