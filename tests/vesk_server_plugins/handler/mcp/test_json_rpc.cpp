/*
 * Checks the step between parsed JSON and the messages the dispatcher works with, in both
 * directions. parse_message sorts a JSON value into request, notification or response, or throws a
 * JsonRpcError that carries a code and whatever id could be read. make_result and make_error build
 * the answers, which are compared as exact text.
 */
#include <gtest/gtest.h>

#include "vesk_server_plugins/handler/mcp/protocol/json_rpc.hpp"

namespace rpc = vesk_server_plugins::handler::mcp::protocol;
using vesk_core::Json;

namespace {

// The id is a Json value because it may be a number or a string, and is null for a notification,
// which has none.
struct ValidCase {
    const char* text;
    rpc::MessageKind kind;
    Json id;
    const char* method;
};

TEST(JsonRpcMessage, ReadsRequestsNotificationsAndResponses) {
    // The members present decide the kind: method with id is a request, method alone a
    // notification, id with result or error a response, whose method stays empty. A fractional id
    // such as 2.5 and params given as an array are both accepted.
    const ValidCase cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", rpc::MessageKind::kRequest, 1, "ping"},
        {R"({"jsonrpc":"2.0","id":"a-1","method":"tools/list","params":{}})", rpc::MessageKind::kRequest, "a-1",
         "tools/list"},
        {R"({"jsonrpc":"2.0","id":2.5,"method":"x","params":[1]})", rpc::MessageKind::kRequest, 2.5, "x"},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", rpc::MessageKind::kNotification, nullptr,
         "notifications/initialized"},
        {R"({"jsonrpc":"2.0","id":7,"result":{}})", rpc::MessageKind::kResponse, 7, ""},
        {R"({"jsonrpc":"2.0","id":"s","error":{"code":1,"message":"m"}})", rpc::MessageKind::kResponse, "s", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto message = rpc::parse_message(Json::parse(c.text));
        EXPECT_EQ(message.kind, c.kind);
        EXPECT_EQ(message.id, c.id);
        EXPECT_EQ(message.method, c.method);
    }
}

struct InvalidCase {
    const char* text;
    Json id;  // the id the error must carry
};

TEST(JsonRpcMessage, RefusesMalformedMessagesAsInvalidRequestKeepingReadableIds) {
    // An id that is a string or number is kept even when the rest is malformed: id 3 with method 5
    // gives an error under id 3, which the sender can match to its request. Ids of null, true or
    // an object are themselves the fault and are reported as null.
    const InvalidCase cases[] = {
        {R"([])", nullptr},
        {R"("ping")", nullptr},
        {R"({"id":1,"method":"ping"})", 1},                          // no jsonrpc member
        {R"({"jsonrpc":"1.0","id":1,"method":"ping"})", 1},
        {R"({"jsonrpc":2.0,"id":1,"method":"ping"})", 1},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", nullptr},  // MCP ids are never null
        {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", nullptr},
        {R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})", nullptr},
        {R"({"jsonrpc":"2.0","id":3,"method":5})", 3},
        {R"({"jsonrpc":"2.0","id":4,"method":"ping","params":"x"})", 4},
        {R"({"jsonrpc":"2.0","id":5})", 5},                            // neither method nor result
        {R"({"jsonrpc":"2.0","id":6,"result":1,"error":{}})", 6},
        {R"({"jsonrpc":"2.0","result":1})", nullptr},                   // a response needs an id
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A try block instead of EXPECT_THROW, since the error's code and id are checked too. An
        // exception of another type is not caught here and fails the test.
        try {
            rpc::parse_message(Json::parse(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const rpc::JsonRpcError& error) {
            EXPECT_EQ(error.code(), rpc::error_code::kInvalidRequest);
            EXPECT_EQ(error.id(), c.id);
        }
    }
}

TEST(JsonRpcMessage, WritesResultsAndErrorsInJsonRpcForm) {
    // Comparing the dumped text also fixes the order of the members, which a comparison of Json
    // values need not do.
    EXPECT_EQ(rpc::make_result("x", Json{{"a", 1}}).dump(), R"({"jsonrpc":"2.0","id":"x","result":{"a":1}})");
    EXPECT_EQ(rpc::make_error(3, -32601, "Method not found: q").dump(),
              R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method not found: q"}})");
    // A null id is still written out, and data appears only when it is passed in, as the error
    // above without it shows.
    EXPECT_EQ(rpc::make_error(nullptr, -32700, "Parse error", Json{{"at", 4}}).dump(),
              R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error","data":{"at":4}}})");
}

}  // namespace
