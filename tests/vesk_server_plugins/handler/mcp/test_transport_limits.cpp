// What the MCP endpoint accepts from a hostile or careless client: the HTTP routes'
// nesting limit counted from each of the tool's arguments, capped batches and batch answers, and
// ids echoed exactly as they were sent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "vesk_core/config/config_service.hpp"
#include "vesk_core/http/large_parse_turn.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/headers.hpp"
#include "vesk_server_plugins/handler/mcp/server/mcp_server.hpp"
#include "vesk_server_plugins/handler/mcp/transport/transport_options.hpp"

namespace mcp = vesk_server_plugins::handler::mcp;
using mcp::protocol::HeaderList;
using mcp::transport::HttpReply;
using mcp::transport::TransportOptions;
using vesk_core::Json;

namespace {

const HeaderList kLimitsClientHeaders = {{"Content-Type", "application/json"},
                                   {"Accept", "application/json, text/event-stream"}};

std::string call(const std::string& id, const std::string& arguments = "{}") {
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{"name":"count","arguments":)" +
           arguments + "}}";
}

class LimitedServer {
public:
    explicit LimitedServer(TransportOptions options) : server_("vesk_limits", true, std::move(options)) {
        server_.add_tool({"count", std::nullopt, Json{{"type", "object"}},
                          [this](const Json& arguments, const mcp::protocol::CallContext&) {
                              mcp::protocol::ToolResult result;
                              result.structured = Json{{"run", ++runs_}, {"arguments", arguments}};
                              return result;
                          }});
        scope_ = server_.session_manager().run();
    }

    HttpReply post(const std::string& body, const HeaderList& headers = kLimitsClientHeaders) {
        return server_.handle_http({"POST", headers, body});
    }
    // As from a caller whose headers carry no valid API key.
    HttpReply post_without_key(const std::string& body) {
        return server_.handle_http({"POST", kLimitsClientHeaders, body, nullptr, /*caller_has_key=*/false});
    }
    int runs() const { return runs_; }

private:
    std::atomic<int> runs_{0};
    mcp::server::McpServer server_;
    mcp::server::RunScope scope_;
};

TransportOptions options_with(void (*change)(TransportOptions&)) {
    TransportOptions options;
    change(options);
    return options;
}

TEST(McpTransportLimits, NestingIsCountedFromEachArgumentLikeAnHttpBody) {
    LimitedServer server(options_with([](TransportOptions& o) { o.max_json_depth = 4; }));
    // Each argument is what a route's body is (a plug-in tool's `request` is the body).
    const std::string at_limit = R"({"request":{"a":{"b":{"c":[]}}}})";  // 4 levels, as an HTTP body
    const std::string too_deep = R"({"request":{"a":{"b":{"c":[[]]}}}})";

    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "single");
        const auto wrap = [batch](const std::string& message) { return batch ? "[" + message + "]" : message; };
        const auto served = server.post(wrap(call("1", at_limit)));
        ASSERT_EQ(served.status, 200) << served.body;
        const Json answer = Json::parse(served.body);
        EXPECT_EQ((batch ? answer[0] : answer)["result"]["structuredContent"]["arguments"], Json::parse(at_limit));

        const auto refused = server.post(wrap(call("1", too_deep)));
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(Json::parse(refused.body)["error"]["code"], -32700);
        EXPECT_EQ(Json::parse(refused.body)["error"]["message"],
                  "Parse error: JSON nested deeper than 4 levels, the most VESK_MAX_JSON_DEPTH allows");
    }
    EXPECT_EQ(server.runs(), 2);
}

TEST(McpTransportLimits, BodyOverTheMemoryBudgetIsRefusedAsTooLargeBeforeAnythingRuns) {
    LimitedServer server(options_with([](TransportOptions& o) { o.max_json_bytes = 2048; }));
    // Many commas, and few commas with many values: both past the budget.
    std::string commas = "[0";
    for (int i = 0; i < 70; ++i) commas += ",0";
    commas += "]";
    const std::string nested = R"({"request":)" + std::string(40, '[') + std::string(40, ']') + "}";
    for (const std::string& arguments : {R"({"x":)" + commas + "}", nested}) {
        SCOPED_TRACE(arguments);
        const auto refused = server.post(call("1", arguments));
        EXPECT_EQ(refused.status, 413);
        const Json error = Json::parse(refused.body)["error"];
        EXPECT_EQ(error["code"], -32000);
        EXPECT_EQ(error["message"], "Payload too large: the JSON would take more than 2048 bytes of memory once parsed, the limit set by "
                                    "VESK_MAX_JSON_BYTES. Raise VESK_MAX_JSON_BYTES to serve it.");
    }
    EXPECT_EQ(server.runs(), 0);
    EXPECT_EQ(server.post(call("2", R"({"x":[1,2,3]})")).status, 200);
    EXPECT_EQ(server.runs(), 1);
}

// The methods a caller without a key may use carry small bodies: such a caller's budget
// is small, whatever the operator allows callers with a key.
TEST(McpTransportLimits, ACallerWithoutAKeyGetsTheSmallBudget) {
    LimitedServer server(TransportOptions{});
    const std::string initialize =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
        R"("capabilities":{},"clientInfo":{"name":"client","version":"1.0"}}})";
    EXPECT_EQ(server.post_without_key(initialize).status, 200);
    EXPECT_EQ(server.post_without_key(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})").status, 200);

    std::string objects = "[{}";
    for (int i = 0; i < 1000; ++i) objects += ",{}";
    objects += "]";
    const auto refused = server.post_without_key(call("3", R"({"x":)" + objects + "}"));
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(Json::parse(refused.body)["error"]["message"],
              "Payload too large: the JSON would take more than " +
                  std::to_string(vesk_core::http::kKeylessMaxJsonBytes) +
                  " bytes of memory once parsed, the most for a request without a valid API key. Send it with a "
                  "valid API key.");
    EXPECT_EQ(server.runs(), 0);
    EXPECT_EQ(server.post(call("4", R"({"x":)" + objects + "}")).status, 200);
    EXPECT_EQ(server.runs(), 1);
}

// A body's tree is held for the call before it is built, on MCP as on a route: past the
// call's own limit it is the caller's 413 naming VESK_MAX_WALK_BYTES; with no room in the
// process's budget a JSON-RPC 503, with Retry-After only where a wait may help.
TEST(McpTransportLimits, ABodysTreeIsHeldBeforeItIsBuiltAndRefusedNamingItsSetting) {
    namespace th = vesk_core::threading;
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    LimitedServer server(options_with([](TransportOptions& o) { o.max_json_bytes = 256 * kMiB; }));
    const auto numbers = [](std::size_t count) {
        std::string text = "[7";
        for (std::size_t i = 1; i < count; ++i) text += ",7";
        return text + "]";
    };
    const auto server_budget = std::make_shared<th::ServerBudget>(64 * kMiB, std::chrono::milliseconds(100));
    const auto post_in_call = [&](std::size_t walk_bytes, std::size_t values) {
        const th::CallBudgetScope scope(
            std::make_shared<th::CallBudget>(th::CallLimits{100, walk_bytes, 256 * kMiB, server_budget}));
        return server.post(call("1", R"({"x":)" + numbers(values) + "}"));
    };
    const auto retry_after = [](const HttpReply& reply) {
        for (const auto& [name, value] : reply.headers) {
            if (name == "Retry-After") return value;
        }
        return std::string();
    };

    const auto past_call = post_in_call(1 * kMiB, 300000);
    EXPECT_EQ(past_call.status, 413);
    EXPECT_EQ(Json::parse(past_call.body)["error"]["message"],
              "Payload too large: the JSON would take more memory once parsed than one call may hold (1048576 bytes, "
              "the limit set by VESK_MAX_WALK_BYTES). Raise VESK_MAX_WALK_BYTES to serve it.");

    const auto never = post_in_call(256 * kMiB, 2'000'000);
    EXPECT_EQ(never.status, 503);
    EXPECT_EQ(retry_after(never), "");
    const Json never_error = Json::parse(never.body)["error"];
    EXPECT_EQ(never_error["code"], -32000);
    EXPECT_NE(never_error["message"].get<std::string>().find("Raise VESK_MAX_SERVER_BYTES to serve it."),
              std::string::npos)
        << never_error;

    th::CallBudget other(th::CallLimits{100, 256 * kMiB, 256 * kMiB, server_budget});
    other.keep(50 * kMiB, "GitHub");
    const auto busy = post_in_call(256 * kMiB, 300000);
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(retry_after(busy), "1");
    EXPECT_NE(Json::parse(busy.body)["error"]["message"].get<std::string>().find("try again in 1 s"), std::string::npos);
    EXPECT_EQ(server.runs(), 0);
}

// With every parse slot taken, a large body is told when to try again, as a route's is.
TEST(McpTransportLimits, ALargeBodyWithoutAParseSlotIsToldWhenToTryAgain) {
    LimitedServer server(options_with([](TransportOptions& o) { o.json_wait_for_turn = std::chrono::milliseconds(0); }));
    std::vector<std::unique_ptr<vesk_core::http::LargeParseTurn>> slots;
    for (unsigned i = 0; i < vesk_core::http::LargeParseTurn::capacity(); ++i) {
        slots.push_back(std::make_unique<vesk_core::http::LargeParseTurn>(std::chrono::milliseconds(0)));
    }
    const auto busy = server.post(call("1", R"({"x":")" + std::string(vesk_core::http::kLargeJsonTextBytes, 'x') + "\"}"));
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(Json::parse(busy.body)["error"]["message"],
              "Server busy: too many large bodies are being read; try again in 1 s");
    bool retry_after = false;
    for (const auto& [name, value] : busy.headers) retry_after = retry_after || (name == "Retry-After" && value == "1");
    EXPECT_TRUE(retry_after);
    EXPECT_EQ(server.runs(), 0);
}

TEST(McpTransportLimits, BatchOverTheMemberLimitIsRefusedBeforeAnythingRuns) {
    LimitedServer server(options_with([](TransportOptions& o) { o.max_batch_messages = 3; }));
    const auto refused = server.post("[" + call("1") + "," + call("2") + "," + call("3") + "," + call("4") + "]");
    EXPECT_EQ(refused.status, 400);
    const Json error = Json::parse(refused.body);
    EXPECT_EQ(error["id"], nullptr);
    EXPECT_EQ(error["error"]["code"], -32600);
    EXPECT_EQ(error["error"]["message"], "Invalid Request: a batch may hold at most 3 messages");
    EXPECT_EQ(server.runs(), 0);

    const auto served = server.post("[" + call("1") + "," + call("2") + "," + call("3") + "]");
    ASSERT_EQ(served.status, 200);
    EXPECT_EQ(Json::parse(served.body).size(), 3u);
    EXPECT_EQ(server.runs(), 3);
}

TEST(McpTransportLimits, BatchAnswerOverTheByteLimitStopsRunningTheRest) {
    // Two answers of a call stay under the limit, the third crosses it.
    const std::size_t one_answer = LimitedServer(TransportOptions{}).post(call("1")).body.size();
    TransportOptions options;
    options.max_batch_answer_bytes = 2 * one_answer + one_answer / 2;
    LimitedServer server(options);
    const auto reply = server.post("[" + call("1") + "," + call("2") + "," + call("3") +
                                   R"(,{"jsonrpc":"2.0","method":"notifications/initialized"},)" + call("\"five\"") +
                                   "," + R"({"jsonrpc":"1.0","id":6})" + "]");
    ASSERT_EQ(reply.status, 200);
    const Json answers = Json::parse(reply.body);
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(server.runs(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(answers[i].contains("result")) << i;
    EXPECT_EQ(answers[3], Json::parse(R"({"jsonrpc":"2.0","id":"five","error":
                                         {"code":-32000,"message":"Batch answer too large: request not run"}})"));
    EXPECT_EQ(answers[4]["id"], 6);  // a malformed member is still told what was wrong
    EXPECT_EQ(answers[4]["error"]["code"], -32600);
}

TEST(McpTransportLimits, NumericIdsComeBackSpelledAsSent) {
    LimitedServer server(TransportOptions{});
    const std::string ids[] = {"18446744073709551616", "-0", "1.0", "1e2", "-1.5E-300", "0.10",
                               "123456789012345678901234567890", "7", "-12"};
    const HeaderList stream_headers = {{"Content-Type", "application/json"}, {"Accept", "text/event-stream"}};
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        const std::string echoed = "\"id\":" + id + ",";
        const std::string ping = R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})";
        const std::string unknown = R"({"method":"nope","id":)" + id + R"(,"jsonrpc":"2.0"})";
        const std::string malformed = R"({"id": )" + id + R"( ,"jsonrpc":"1.0"})";

        EXPECT_NE(server.post(ping).body.find(echoed), std::string::npos) << server.post(ping).body;
        EXPECT_NE(server.post(unknown).body.find(echoed), std::string::npos);
        const auto refused = server.post(malformed);
        EXPECT_EQ(refused.status, 400);
        EXPECT_NE(refused.body.find(echoed), std::string::npos) << refused.body;
        EXPECT_NE(server.post(ping, stream_headers).body.find(echoed), std::string::npos);

        const std::string batch = " [" + ping + " , " + call(id) + ",\n" + malformed + "] ";
        const auto answers = server.post(batch);
        ASSERT_EQ(answers.status, 200) << answers.body;
        std::size_t found = 0;
        for (auto at = answers.body.find(echoed); at != std::string::npos; at = answers.body.find(echoed, at + 1)) {
            ++found;
        }
        EXPECT_EQ(found, 3u) << answers.body;
    }
    // The last of repeated ids counts, as the parser keeps it; an escaped name is the same name.
    EXPECT_NE(server.post(R"({"jsonrpc":"2.0","id":1,"method":"ping","\u0069d":2.50})").body.find(R"("id":2.50,)"),
              std::string::npos);
    // Strings are written as before.
    EXPECT_NE(server.post(R"({"jsonrpc":"2.0","id":"\u0041b","method":"ping"})").body.find(R"("id":"Ab",)"),
              std::string::npos);
}

TEST(McpTransportLimits, SettingsShareTheHttpBodyLimits) {
    vesk_core::ConfigService config;
    config.set_override("VESK_MCP_MAX_BATCH", "7");
    config.set_override("VESK_MCP_MAX_BATCH_ANSWER_BYTES", "4096");
    vesk_core::http::ServerSettings server;
    server.max_body_bytes = 1000;
    server.max_json_depth = 9;
    server.max_json_bytes = 5000;
    const auto options = TransportOptions::from_config(config, server);
    EXPECT_EQ(options.max_batch_messages, 7u);
    EXPECT_EQ(options.max_batch_answer_bytes, 4096u);
    EXPECT_EQ(options.max_body_bytes, 1000u);
    EXPECT_EQ(options.max_json_depth, 9u);
    EXPECT_EQ(options.max_json_bytes, 5000u);

    const TransportOptions defaults = TransportOptions::from_config(vesk_core::ConfigService(), {});
    EXPECT_EQ(defaults.max_batch_messages, 100u);
    EXPECT_EQ(defaults.max_body_bytes, vesk_core::http::kDefaultMaxBodyBytes);

    vesk_core::ConfigService bad;
    bad.set_override("VESK_MCP_MAX_BATCH", "0");
    EXPECT_THROW(TransportOptions::from_config(bad, server), std::runtime_error);
}

}  // namespace
