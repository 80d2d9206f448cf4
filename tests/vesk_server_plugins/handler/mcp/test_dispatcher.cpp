/*
 * Drives a server's dispatcher with ready-made Message values, so neither HTTP nor message parsing
 * takes part. The fixture registers two tools, one that reports what it was given and one that
 * throws, and request() sends a method through handle() and hands the answer back. The tests then
 * read its result or its error. A request gets an answer under its own id, while notifications and
 * responses get an empty optional.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "vesk_server_plugins/handler/mcp/protocol/dispatcher.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/protocol_version.hpp"
#include "vesk_server_plugins/handler/mcp/server/mcp_server.hpp"

namespace mcp = vesk_server_plugins::handler::mcp;
using mcp::protocol::MessageKind;
using vesk_core::Json;

namespace {

// gtest builds a new fixture for each test, so the tools registered here and the server's state
// are not shared between tests.
class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest() : server_("vesk_fixture", true) {
        // The order of the two add_tool calls matters: PingAndToolsListAnswer reads the listing by
        // index and expects echo at 0 and fails at 1.
        server_.add_tool({"echo", "Gives its arguments back.", Json{{"type", "object"}},
                          [](const Json& arguments, const mcp::protocol::CallContext& context) {
                              mcp::protocol::ToolResult result;
                              // had_headers tells the test whether the caller's context reached
                              // the tool, which the arguments alone could not show.
                              result.structured = Json{{"arguments", arguments},
                                                       {"had_headers", context.headers != nullptr}};
                              return result;
                          }});
        server_.add_tool({"fails", std::nullopt, Json{{"type", "object"}},
                          [](const Json&, const mcp::protocol::CallContext&) -> mcp::protocol::ToolResult {
                              // The exception's text is what the caller must get back, as content
                              // of a result with isError true.
                              throw std::runtime_error("Invalid API key.");
                          }});
    }

    // Params left at null stand for a message without params. The id is copied into the message,
    // not moved, because it is compared with the answer's id afterwards.
    Json request(const std::string& method, Json params = nullptr, Json id = 1) {
        mcp::protocol::Message message{MessageKind::kRequest, id, method, std::move(params)};
        auto answer = server_.dispatcher().handle(message, context_);
        EXPECT_TRUE(answer.has_value());
        EXPECT_EQ((*answer)["id"], id);
        return answer.value_or(Json());
    }

    // at() throws when the answer holds a result instead of an error, so a call that wrongly
    // succeeds fails the test here.
    int error_code(const Json& answer) { return answer.at("error").at("code").get<int>(); }

    mcp::server::McpServer server_;
    mcp::protocol::HeaderList headers_{{"X-Api-Key", "k"}};
    // The context holds a pointer to headers_, not a copy, so headers_ has to live as long as the
    // context is used.
    mcp::protocol::CallContext context_{&headers_};
};

TEST_F(DispatcherTest, InitializeSettlesOnTheClientsVersionWhenSpokenElseOnTheLatest) {
    // Each pair is the version asked for and the one settled on. A version that is not spoken is
    // no error: both the older 2024-11-05 and the future 2099-01-01 get 2025-11-25.
    const std::pair<const char*, const char*> cases[] = {
        {"2025-11-25", "2025-11-25"}, {"2025-06-18", "2025-06-18"}, {"2025-03-26", "2025-03-26"},
        {"2024-11-05", "2025-11-25"}, {"2099-01-01", "2025-11-25"}, {"", "2025-11-25"},
    };
    for (const auto& [asked, settled] : cases) {
        SCOPED_TRACE(asked);
        const auto answer = request("initialize", Json{{"protocolVersion", asked},
                                                       {"capabilities", Json::object()},
                                                       {"clientInfo", {{"name", "t"}, {"version", "1"}}}});
        const auto& result = answer.at("result");
        EXPECT_EQ(result.at("protocolVersion"), settled);
        EXPECT_EQ(result.at("serverInfo").at("name"), "vesk_fixture");
        EXPECT_TRUE(result.at("capabilities").contains("tools"));
    }
}

TEST_F(DispatcherTest, BadParametersAreInvalidParams) {
    // The cases go from missing params over wrong types to well-formed values that cannot be
    // served. A cursor is refused although it is a string, and an unknown tool counts as bad
    // params of tools/call, not as an unknown method.
    const std::pair<const char*, Json> cases[] = {
        {"initialize", nullptr},
        {"initialize", Json{{"protocolVersion", 20250326}}},
        {"initialize", Json{{"protocolVersion", "2025-06-18"}, {"capabilities", "all"}}},
        {"initialize", Json::array({"2025-06-18"})},
        {"tools/list", Json{{"cursor", "page-2"}}},
        {"tools/call", nullptr},
        {"tools/call", Json{{"name", 3}}},
        {"tools/call", Json{{"name", "echo"}, {"arguments", Json::array()}}},
        {"tools/call", Json{{"name", "missing"}, {"arguments", Json::object()}}},
    };
    for (const auto& [method, params] : cases) {
        // The method names repeat across cases, so the trace needs the params to tell them apart.
        SCOPED_TRACE(std::string(method) + " " + params.dump());
        EXPECT_EQ(error_code(request(method, params)), mcp::protocol::error_code::kInvalidParams);
    }
    EXPECT_EQ(request("tools/call", Json{{"name", "missing"}}).at("error").at("message"), "Unknown tool: missing");
}

TEST_F(DispatcherTest, UnknownMethodsAreMethodNotFoundAndNotificationsGetNoAnswer) {
    // tools/cal shows that a method name must match whole; a prefix of a known one is not enough.
    for (const char* method : {"resources/list", "prompts/list", "logging/setLevel", "tools/cal", ""}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(error_code(request(method)), mcp::protocol::error_code::kMethodNotFound);
    }
    // The message's kind decides, not its method: initialize and tools/call are answered as
    // requests, yet give nothing when sent as notifications.
    for (const char* method : {"notifications/initialized", "notifications/cancelled", "initialize", "tools/call"}) {
        mcp::protocol::Message notification{MessageKind::kNotification, nullptr, method, Json::object()};
        EXPECT_FALSE(server_.dispatcher().handle(notification, context_).has_value()) << method;
    }
    mcp::protocol::Message response{MessageKind::kResponse, 9, "", nullptr};
    EXPECT_FALSE(server_.dispatcher().handle(response, context_).has_value());
}

TEST_F(DispatcherTest, PingAndToolsListAnswer) {
    EXPECT_EQ(request("ping").at("result"), Json::object());
    const auto tools = request("tools/list", Json::object()).at("result").at("tools");
    // ASSERT, because the lines below index the array.
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0].at("name"), "echo");
    EXPECT_EQ(tools[0].at("description"), "Gives its arguments back.");
    EXPECT_EQ(tools[0].at("inputSchema"), Json({{"type", "object"}}));
    EXPECT_FALSE(tools[1].contains("description"));  // a tool without documentation
}

TEST_F(DispatcherTest, ToolCallsGiveStructuredAndTextContentAndFailuresAsToolErrors) {
    // The non-ASCII value checks that UTF-8 text comes through both the structured content and its
    // text copy unchanged.
    const auto result = request("tools/call", Json{{"name", "echo"}, {"arguments", {{"q", "é"}}}}).at("result");
    const Json expected = Json{{"arguments", {{"q", "é"}}}, {"had_headers", true}};
    EXPECT_EQ(result.at("structuredContent"), expected);
    EXPECT_EQ(result.at("content")[0].at("type"), "text");
    // The text is parsed before the comparison, so spacing and escaping in it do not matter.
    EXPECT_EQ(Json::parse(result.at("content")[0].at("text").get<std::string>()), expected);
    EXPECT_EQ(result.at("isError"), false);

    // With arguments left out, the tool receives an empty object, not null, so a handler can look
    // up keys without a check of its own.
    const auto without_arguments = request("tools/call", Json{{"name", "echo"}}).at("result");
    EXPECT_EQ(without_arguments.at("structuredContent").at("arguments"), Json::object());

    // A failing tool still answers with a result; a JSON-RPC error here would make at("result")
    // throw.
    const auto failed = request("tools/call", Json{{"name", "fails"}}).at("result");
    EXPECT_EQ(failed.at("isError"), true);
    EXPECT_EQ(failed.at("content")[0].at("text"), "Invalid API key.");
}

}  // namespace
