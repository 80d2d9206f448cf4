/*
 * Sends HTTP-shaped requests straight to a server's handle_http and checks status, headers and
 * body of the replies. A request passes the checks on origin, method, headers and size, is parsed
 * as a single message or a batch, and its calls reach the registered tools. None of this works
 * unless a scope from session_manager().run() is alive, so each test holds one. The later tests
 * cover the call budgets of batches, the server's single run and changes to its tool list.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "vesk_core/http/background_tasks.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/headers.hpp"
#include "vesk_server_plugins/handler/mcp/server/mcp_server.hpp"

namespace mcp = vesk_server_plugins::handler::mcp;
using mcp::protocol::HeaderList;
using mcp::transport::HttpReply;
using vesk_core::Json;

namespace {

constexpr const char* kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
constexpr const char* kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

// The headers of a well-behaved client. The cases below change one header at a time through
// with(), so a refusal can be traced to that header.
const HeaderList kClientHeaders = {{"Content-Type", "application/json"},
                                   {"Accept", "application/json, text/event-stream"}};

class TransportTest : public ::testing::Test {
protected:
    TransportTest() : server_("vesk_fixture", true) {
        server_.add_tool({"echo", std::nullopt, Json{{"type", "object"}},
                          [](const Json& arguments, const mcp::protocol::CallContext& context) {
                              mcp::protocol::ToolResult result;
                              // The lookup uses lower case while the test sends X-Api-Key, so it
                              // also checks that header names match in any case.
                              auto key = mcp::protocol::find_header(*context.headers, "x-api-key");
                              result.structured = Json{{"arguments", arguments}, {"key", key.value_or("")}};
                              return result;
                          }});
        // Without this scope every post() would be answered with 503.
        scope_ = server_.session_manager().run();
    }

    HttpReply post(const std::string& body, HeaderList headers = kClientHeaders) {
        return server_.handle_http({"POST", headers, body});
    }

    // Takes the list by value, so kClientHeaders stays as it is. Entries of that name in any case
    // are removed before the new one is added, and an empty value only removes:
    // with(kClientHeaders, "Accept", "") leaves just Content-Type.
    static HeaderList with(HeaderList headers, std::string name, std::string value) {
        for (auto it = headers.begin(); it != headers.end();) {
            // erase returns the element after the removed one, so the loop must advance only when
            // nothing was erased.
            it = mcp::protocol::header_name_equals(it->first, name) ? headers.erase(it) : it + 1;
        }
        if (!value.empty()) headers.emplace_back(std::move(name), std::move(value));
        return headers;
    }

    // Returns an empty string for a missing header, so a comparison with "" checks that the header
    // is absent.
    static std::string header(const HttpReply& reply, const char* name) {
        return std::string(mcp::protocol::find_header(reply.headers, name).value_or(""));
    }

    mcp::server::McpServer server_;
    // Declared after server_ and so destroyed before it: the run ends while the server still
    // exists.
    mcp::server::RunScope scope_;
};

TEST_F(TransportTest, RequestsAreAnsweredWithJsonAndNoSession) {
    const auto reply = post(kPing);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(header(reply, "Content-Type"), "application/json");
    // No session id is handed out, which fits the call below that succeeds without an initialize.
    EXPECT_EQ(header(reply, "Mcp-Session-Id"), "");
    EXPECT_EQ(Json::parse(reply.body), Json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));

    // Stateless: a call needs no initialize before it and carries the request's headers.
    const auto call = post(R"({"jsonrpc":"2.0","id":"c","method":"tools/call",
                              "params":{"name":"echo","arguments":{"n":1}}})",
                           with(kClientHeaders, "X-Api-Key", "key:token"));
    EXPECT_EQ(Json::parse(call.body)["result"]["structuredContent"],
              Json::parse(R"({"arguments":{"n":1},"key":"key:token"})"));
}

TEST_F(TransportTest, ReplyFormatFollowsTheAcceptHeader) {
    struct Case {
        const char* accept;
        int status;
        const char* content_type;
    };
    // JSON wins whenever it is accepted, and an event stream is sent only when JSON is not. q=0
    // rules a type out, so the stream with JSON at q=0 gives a stream, and JSON at q=0 alone gives
    // 406. The 406 reply is JSON even though the client did not accept it.
    const Case cases[] = {
        {"application/json, text/event-stream", 200, "application/json"},
        {"application/json", 200, "application/json"},
        {"*/*", 200, "application/json"},
        {"", 200, "application/json"},  // no Accept header at all
        {"text/event-stream", 200, "text/event-stream"},
        {"text/event-stream, application/json;q=0", 200, "text/event-stream"},
        {"text/html", 406, "application/json"},
        {"application/json;q=0", 406, "application/json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accept);
        const auto reply = post(kPing, with(kClientHeaders, "Accept", c.accept));
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(header(reply, "Content-Type"), c.content_type);
    }
    const auto stream = post(kPing, with(kClientHeaders, "Accept", "text/event-stream"));
    // The whole body is one event: its name, the message on a single data line, and the blank line
    // that ends it.
    EXPECT_EQ(stream.body, "event: message\ndata: {\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n\n");
}

TEST_F(TransportTest, NotificationsAndResponsesAreAcceptedWithoutBody) {
    for (const char* body : {kInitialized, R"({"jsonrpc":"2.0","id":4,"result":{}})"}) {
        const auto reply = post(body);
        EXPECT_EQ(reply.status, 202) << body;
        EXPECT_TRUE(reply.body.empty()) << body;
    }
}

TEST_F(TransportTest, RefusalsCarryStatusAndJsonRpcError) {
    struct Case {
        const char* name;
        std::string body;
        HeaderList headers;
        int status;
        int code;
    };
    // Text that cannot be parsed gives -32700, JSON that is no valid message or breaks the
    // protocol version's rules gives -32600, and refusals of the HTTP request itself give -32000.
    // The deep case is 100 balanced brackets, valid JSON that is refused for its nesting.
    const Case cases[] = {
        {"not json", "{\"jsonrpc\":", kClientHeaders, 400, -32700},
        {"empty body", "", kClientHeaders, 400, -32700},
        {"too deep", std::string(100, '[') + std::string(100, ']'), kClientHeaders, 400, -32700},
        {"not a message", R"({"jsonrpc":"2.0"})", kClientHeaders, 400, -32600},
        {"wrong content type", kPing, with(kClientHeaders, "Content-Type", "text/plain"), 415, -32000},
        {"no content type", kPing, with(kClientHeaders, "Content-Type", ""), 415, -32000},
        {"unsupported version header", kPing, with(kClientHeaders, "MCP-Protocol-Version", "2024-11-05"), 400, -32600},
        {"malformed version header", kPing, with(kClientHeaders, "mcp-protocol-version", "latest"), 400, -32600},
        {"foreign origin", kPing, with(kClientHeaders, "Origin", "https://evil.example"), 403, -32000},
        {"batch in a later revision", std::string("[") + kPing + "]",
         with(kClientHeaders, "MCP-Protocol-Version", "2025-06-18"), 400, -32600},
        {"empty batch", "[]", kClientHeaders, 400, -32600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = post(c.body, c.headers);
        EXPECT_EQ(reply.status, c.status);
        const auto body = Json::parse(reply.body);
        EXPECT_EQ(body["error"]["code"], c.code);
        // Even where the body is a ping with id 1, a refusal of the whole request carries a null
        // id.
        EXPECT_EQ(body["id"], nullptr);
    }
}

TEST_F(TransportTest, VersionHeaderIsCheckedExceptOnInitialize) {
    for (const char* version : {"2025-11-25", "2025-06-18", "2025-03-26"}) {
        EXPECT_EQ(post(kPing, with(kClientHeaders, "MCP-Protocol-Version", version)).status, 200) << version;
    }
    // The same header value on a ping gives 400 in the test above. On initialize it passes,
    // because the version is still being settled, and the answer names 2025-11-25.
    const auto reply = post(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})",
                            with(kClientHeaders, "MCP-Protocol-Version", "2024-11-05"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(Json::parse(reply.body)["result"]["protocolVersion"], "2025-11-25");
}

TEST_F(TransportTest, GetDeleteAndOtherMethodsAre405WithAllow) {
    // No host stands in front here, so PUT also reaches the endpoint's own refusal and its Allow
    // of POST.
    for (const char* method : {"GET", "DELETE", "PUT"}) {
        const auto reply = server_.handle_http({method, kClientHeaders, ""});
        EXPECT_EQ(reply.status, 405) << method;
        EXPECT_EQ(header(reply, "Allow"), "POST") << method;
    }
    // The origin is judged first, whatever the method.
    EXPECT_EQ(server_.handle_http({"GET", with(kClientHeaders, "Origin", "http://evil.example"), ""}).status, 403);
}

TEST_F(TransportTest, BatchesOfTheFirstRevisionAnswerEveryRequestInOrder) {
    // Five members: a ping, a notification, an unknown method, a message with neither method nor
    // result, and an initialize. The notification leaves no gap, so the four answers are for ids
    // 1, 2, 3 and 4 at indices 0 to 3.
    const std::string body = std::string("[") + kPing + "," + kInitialized +
                             R"(,{"jsonrpc":"2.0","id":2,"method":"nope"},{"jsonrpc":"2.0","id":3},)"
                             R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{"protocolVersion":"2025-03-26"}}])";
    // The first round sends no version header at all, as with() drops it for an empty value; such
    // a request may still be a batch.
    for (const char* version : {"", "2025-03-26"}) {
        SCOPED_TRACE(version);
        const auto reply = post(body, with(kClientHeaders, "MCP-Protocol-Version", version));
        ASSERT_EQ(reply.status, 200);
        const auto answers = Json::parse(reply.body);
        ASSERT_EQ(answers.size(), 4u);
        EXPECT_EQ(answers[0]["id"], 1);
        EXPECT_TRUE(answers[0].contains("result"));
        EXPECT_EQ(answers[1]["error"]["code"], -32601);
        EXPECT_EQ(answers[2]["error"]["code"], -32600);
        // A malformed member gets an error under its own id and does not spoil the rest of the
        // batch.
        EXPECT_EQ(answers[2]["id"], 3);
        EXPECT_EQ(answers[3]["error"]["code"], -32600);  // initialize stands alone
    }
    // A batch with nothing to answer is accepted like a single notification, not answered with an
    // empty array.
    EXPECT_EQ(post(std::string("[") + kInitialized + "]").status, 202);
}

TEST_F(TransportTest, OversizedBodiesAre413) {
    mcp::transport::TransportOptions options;
    // The padding alone is 64 characters, so the big body is over the limit, while kPing with its
    // 40 stays under it and is served after the refusal.
    options.max_body_bytes = 64;
    mcp::server::McpServer small("small", true, options);
    auto scope = small.session_manager().run();
    const std::string big = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")" + std::string(64, 'x') + "\"}}";
    EXPECT_EQ(small.handle_http({"POST", kClientHeaders, big}).status, 413);
    EXPECT_EQ(small.handle_http({"POST", kClientHeaders, kPing}).status, 200);
}

// Each call of a batch spends a budget of its own under the request's limits, and so does
// the work it leaves for after the answer; a call alone spends the request's, as an HTTP
// route does.
TEST(McpBatchBudgets, EachCallOfABatchAndTheWorkItLeavesSpendABudgetOfTheirOwn) {
    namespace th = vesk_core::threading;
    mcp::server::McpServer server("vesk_budgets", true);
    std::atomic<int> later{0};
    server.add_tool({"list", std::nullopt, Json{{"type", "object"}},
                     [&later](const Json&, const mcp::protocol::CallContext& context) {
                         // Two charges while the call runs and one in the task below make three
                         // per call, exactly the limit set for the request.
                         for (int i = 0; i < 2; ++i) th::charge_outside_request("Lister");
                         // The task holds a reference to later, so the counter must outlive the
                         // running of the tasks.
                         context.after_response->add_task([&later] {
                             th::charge_outside_request("Lister");
                             ++later;
                         });
                         mcp::protocol::ToolResult result;
                         result.structured = Json{{"requests", th::current_call_budget()->requests()}};
                         return result;
                     }});
    auto scope = server.session_manager().run();
    // A limit of 3 requests makes sharing visible: five calls with three charges each come to 15,
    // which fits only if every call has a budget of its own.
    const auto request = std::make_shared<th::CallBudget>(th::CallLimits{3, 1 << 20});
    // Makes this budget the current one for the requests below, as a host would around a request.
    const th::CallBudgetScope for_the_request(request);
    const auto call = [](int id) {
        return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":"list"}})";
    };

    vesk_core::http::BackgroundTasks after;
    std::string batch = "[";
    for (int id = 1; id <= 5; ++id) batch += (id > 1 ? "," : "") + call(id);
    // The fourth field is where work for after the answer is collected; the other tests leave it
    // out because their tools add none.
    const auto reply = server.handle_http({"POST", kClientHeaders, batch + "]", &after});
    ASSERT_EQ(reply.status, 200);
    const Json answers = Json::parse(reply.body);
    ASSERT_EQ(answers.size(), 5u);
    for (const auto& answer : answers) {
        EXPECT_FALSE(answer["result"]["isError"].get<bool>()) << answer.dump();
        // Each call sees only its own two charges; with a shared count the later calls would
        // report more.
        EXPECT_EQ(answer["result"]["structuredContent"]["requests"], 2);
    }
    // take() hands over the five tasks, one per call, and they run only when run_all is called,
    // after the reply has been checked.
    auto tasks = after.take();
    ASSERT_EQ(tasks.size(), 5u);
    vesk_core::http::BackgroundRunner::run_all(tasks);  // each the third request of its own call
    EXPECT_EQ(later, 5);
    // Neither the batch's calls nor their later work touched the request's own budget.
    EXPECT_EQ(request->requests(), 0u);

    // A call outside a batch spends the request's budget directly, so its two charges appear
    // there. The task it leaves in after is not run, which is why the count is 2 and not 3.
    const auto alone = server.handle_http({"POST", kClientHeaders, call(6), &after});
    EXPECT_EQ(Json::parse(alone.body)["result"]["structuredContent"]["requests"], 2);
    EXPECT_EQ(request->requests(), 2u);
}

// A server goes through one run only: 503 before it, answers during it, 503 after it. run() throws
// std::logic_error both while a run is active and once it has ended, so serving again takes a new
// server.
TEST(McpServerLifecycle, AnswersOnlyWhileRunningAndRunsOnce) {
    mcp::server::McpServer server("vesk_x", true);
    EXPECT_EQ(server.handle_http({"POST", kClientHeaders, kPing}).status, 503);
    {
        // The inner block ends the run by destroying the scope.
        auto scope = server.session_manager().run();
        EXPECT_EQ(server.handle_http({"POST", kClientHeaders, kPing}).status, 200);
        EXPECT_THROW(server.session_manager().run(), std::logic_error);
    }
    EXPECT_EQ(server.handle_http({"POST", kClientHeaders, kPing}).status, 503);
    EXPECT_THROW(server.session_manager().run(), std::logic_error);
}

TEST(McpServerTools, ToolsAddedWhileServingAreListedAndADuplicateIsRefused) {
    mcp::server::McpServer server("vesk_x", true);
    const auto tool = [](std::string name) {
        return mcp::protocol::ToolDefinition{std::move(name), std::nullopt, Json{{"type", "object"}},
                                             [](const Json&, const mcp::protocol::CallContext&) {
                                                 return mcp::protocol::ToolResult{};
                                             }};
    };
    server.add_tool(tool("a"));
    const auto before = server.list_tools();
    server.add_tool(tool("b"));
    // The refused add leaves the list as it was, so the names checked below are still a and b,
    // each once.
    EXPECT_THROW(server.add_tool(tool("a")), std::invalid_argument);
    EXPECT_EQ(before["tools"].size(), 1u);  // an earlier listing is a snapshot
    EXPECT_EQ(server.tool_names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_NE(server.find_tool("b"), nullptr);
    // An unknown name gives a null pointer, not an exception, so callers have to check before use.
    EXPECT_EQ(server.find_tool("c"), nullptr);
}

}  // namespace
