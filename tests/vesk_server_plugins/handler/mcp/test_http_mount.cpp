/*
 * Checks how an MCP server behaves once it is mounted in an HTTP application. The first test hands
 * requests to the application in-process and looks at status, headers and body for the paths and
 * methods at the mount. The second starts a real listener and sends raw bytes, since it needs
 * heads that announce bodies which are never sent. It compares each refusal on the endpoint with
 * the one a plain route gives for the same request.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/raw_connection.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_core/threading/server_budget.hpp"
#include "vesk_server_plugins/handler/mcp/server/http_mount.hpp"

namespace mcp = vesk_server_plugins::handler::mcp;
using vesk_core::Json;
using vesk_core::http::Request;

namespace {

// Builds a request with the content type and Accept values a client of the endpoint sends; the
// body stays empty for methods such as GET.
Request mcp_request(std::string method, std::string path, std::string body = {}) {
    Request request(std::move(method), std::move(path));
    request.add_header("Content-Type", "application/json").add_header("Accept", "application/json, text/event-stream");
    request.set_body(std::move(body));
    return request;
}

TEST(StreamableHttpMount, ServesTheEndpointBelowTheMountPathOnly) {
    auto server = std::make_shared<mcp::server::McpServer>("vesk_fixture", true);
    // The scope must be kept in a variable: the server answers only while it lives and gives 503
    // once it has ended.
    auto scope = server->session_manager().run();
    vesk_core::http::HttpApplication app;
    mcp::server::mount_streamable_http(app, "/fixture", server);

    auto ping = mcp_request("POST", "/fixture/mcp", R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    const auto answer = app.handle(ping);
    EXPECT_EQ(answer.status(), 200);
    EXPECT_EQ(answer.content_type(), "application/json");
    EXPECT_EQ(Json::parse(answer.body())["result"], Json::object());

    // A notification has no answer to carry, so the reply is 202 with neither a body nor a content
    // type.
    auto notification = mcp_request("POST", "/fixture/mcp", R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    const auto accepted = app.handle(notification);
    EXPECT_EQ(accepted.status(), 202);
    EXPECT_TRUE(accepted.body().empty());
    EXPECT_TRUE(accepted.content_type().empty());

    // GET and DELETE are routed to the endpoint, which refuses them itself and names POST as the
    // one method it serves.
    for (const char* method : {"GET", "DELETE"}) {
        auto refused = mcp_request(method, "/fixture/mcp");
        const auto reply = app.handle(refused);
        EXPECT_EQ(reply.status(), 405) << method;
        EXPECT_EQ(reply.header("Allow"), "POST") << method;
        EXPECT_EQ(Json::parse(reply.body())["error"]["code"], -32000) << method;
    }
    // A method the endpoint has no handler for is refused by the host, in the endpoint's form.
    auto put = mcp_request("PUT", "/fixture/mcp");
    const auto not_allowed = app.handle(put);
    EXPECT_EQ(not_allowed.status(), 405);
    // The host lists the methods routed at this path, so its Allow is longer than the endpoint's
    // own POST, although GET and DELETE are refused there as well.
    EXPECT_EQ(not_allowed.header("Allow"), "POST, GET, DELETE, HEAD");
    EXPECT_EQ(Json::parse(not_allowed.body()),
              (Json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32000}, {"message", "Method Not Allowed"}}}}));
    // The mount path has to match from the start of the request path; the same path below another
    // prefix is not found.
    auto elsewhere = mcp_request("POST", "/api/fixture/mcp", R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    EXPECT_EQ(app.handle(elsewhere).status(), 404);
}

// What the host refuses on an MCP endpoint, at the head or after the body, is a JSON-RPC
// error (id null: the message's id is not known then) with the status and the text a plain
// route's {"detail": ...} has, and its Retry-After where that has one.
TEST(StreamableHttpMount, TheHostsRefusalsOnTheEndpointAreJsonRpcErrors) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    vesk_core::http::ServerSettings settings;
    settings.threads = 4;
    settings.background_threads = 1;
    // This limit lies between the two large sizes used below: 200 MiB is over it and gives 413,
    // while 60 MiB is under it and so reaches the 503 case.
    settings.max_body_bytes = 128 * kMiB;
    settings.call_limits = vesk_core::threading::CallLimits{
        100, 256 * kMiB, 256 * kMiB,
        std::make_shared<vesk_core::threading::ServerBudget>(64 * kMiB, std::chrono::milliseconds(300))};
    vesk_core::http::HttpApplication app(settings);
    auto server = std::make_shared<mcp::server::McpServer>("vesk_fixture", true);
    auto scope = server->session_manager().run();
    mcp::server::mount_streamable_http(app, "/fixture", server);
    // The plain route is the yardstick: its refusals supply the expected message texts, so none
    // has to be written out here.
    app.add_endpoint("POST", "/plain", [](Request&) { return vesk_core::http::Response::json({{"ok", true}}); });
    // Port 0 lets the system pick a free port, which start() returns.
    const int port = app.start("127.0.0.1", 0);

    // A status of 0 means no status line came back, and an empty retry_after means the header was
    // absent.
    struct Answer {
        int status = 0;
        std::string retry_after;
        Json body;
    };
    // The fields argument holds whole header lines, each ending in CRLF; the extra CRLF added
    // after them closes the head.
    const auto send = [port](const std::string& path, const std::string& fields, const std::string& body) {
        vesk_test::RawConnection connection(port);
        connection.send("POST " + path + " HTTP/1.1\r\nHost: t\r\nAccept: application/json, text/event-stream\r\n" +
                        fields + "\r\n" + body);
        const std::string reply = connection.read_until_closed(std::chrono::seconds(5));
        Answer answer;
        const auto codes = vesk_test::status_codes(reply);
        // The first status code counts, so a 100 Continue sent ahead of a refusal would be read as
        // 100 and fail the case.
        answer.status = codes.empty() ? 0 : codes.front();
        if (const auto at = reply.find("\r\nRetry-After: "); at != std::string::npos) {
            // 15 is the length of the searched text, CRLF included, and the search for the line's
            // end starts at at + 2 to skip that leading CRLF. With at = 30 and a value of one
            // character, the value starts at 45, the next CRLF is at 46, and the length is 46 - 30
            // - 15 = 1.
            answer.retry_after = reply.substr(at + 15, reply.find("\r\n", at + 2) - at - 15);
        }
        const auto body_at = reply.find("\r\n\r\n");
        // With exceptions turned off, a body that is not JSON becomes a discarded value, so the
        // checks below fail under the case's name instead of a throw ending the test.
        answer.body = Json::parse(body_at == std::string::npos ? "null" : reply.substr(body_at + 4), nullptr, false);
        return answer;
    };
    const std::string json = "Content-Type: application/json\r\n";
    struct Case {
        const char* name;
        std::string fields, body;
        int status;
    };
    // The two cases with large lengths send no body at all, so their refusal can rest on the head
    // alone. The last one sends exactly the 7 bytes it announces, so the body is complete and the
    // refusal comes from reading it as a form.
    const Case cases[] = {
        {"an Expect the server cannot meet, at the head", json + "Expect: 200-ok\r\nContent-Length: 2\r\n", "{}", 417},
        {"past VESK_MAX_BODY_BYTES, at the head", json + "Content-Length: " + std::to_string(200 * kMiB) + "\r\n", "", 413},
        {"a body no call may hold, waiting for 100 Continue, at the head",
         json + "Expect: 100-continue\r\nContent-Length: " + std::to_string(60 * kMiB) + "\r\n", "", 503},
        {"a form that cannot be read, after the body",
         "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 7\r\n", "garbage", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer plain = send("/plain", c.fields, c.body);
        ASSERT_EQ(plain.status, c.status) << plain.body;
        // ASSERT, because operator[] on a const Json needs the key to exist, and
        // plain.body["detail"] is read below.
        ASSERT_TRUE(plain.body.contains("detail")) << plain.body;
        const Answer on_mcp = send("/fixture/mcp", c.fields, c.body);
        EXPECT_EQ(on_mcp.status, c.status);
        // Where the plain route sends no Retry-After both strings are empty, so the endpoint must
        // not add one either.
        EXPECT_EQ(on_mcp.retry_after, plain.retry_after);
        EXPECT_EQ(on_mcp.body, (Json{{"jsonrpc", "2.0"},
                                     {"id", nullptr},
                                     {"error", {{"code", -32000}, {"message", plain.body["detail"]}}}}));
    }
}

}  // namespace
