#include <gtest/gtest.h>

#include "vesk_core/http/http_application.hpp"
#include "vesk_server_plugins/handler/mcp/server/http_mount.hpp"

namespace mcp = vesk_server_plugins::handler::mcp;
using vesk_core::Json;
using vesk_core::http::Request;

namespace {

Request mcp_request(std::string method, std::string path, std::string body = {}) {
    Request request(std::move(method), std::move(path));
    request.add_header("Content-Type", "application/json").add_header("Accept", "application/json, text/event-stream");
    request.set_body(std::move(body));
    return request;
}

TEST(StreamableHttpMount, ServesTheEndpointBelowTheMountPathOnly) {
    auto server = std::make_shared<mcp::server::McpServer>("vesk_fixture", true);
    auto scope = server->session_manager().run();
    vesk_core::http::HttpApplication app;
    mcp::server::mount_streamable_http(app, "/fixture", server);

    auto ping = mcp_request("POST", "/fixture/mcp", R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    const auto answer = app.handle(ping);
    EXPECT_EQ(answer.status(), 200);
    EXPECT_EQ(answer.content_type(), "application/json");
    EXPECT_EQ(Json::parse(answer.body())["result"], Json::object());

    auto notification = mcp_request("POST", "/fixture/mcp", R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    const auto accepted = app.handle(notification);
    EXPECT_EQ(accepted.status(), 202);
    EXPECT_TRUE(accepted.body().empty());
    EXPECT_TRUE(accepted.content_type().empty());

    for (const char* method : {"GET", "DELETE"}) {
        auto refused = mcp_request(method, "/fixture/mcp");
        const auto reply = app.handle(refused);
        EXPECT_EQ(reply.status(), 405) << method;
        EXPECT_EQ(reply.header("Allow"), "POST") << method;
        EXPECT_EQ(Json::parse(reply.body())["error"]["code"], -32000) << method;
    }
    auto elsewhere = mcp_request("POST", "/api/fixture/mcp", R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    EXPECT_EQ(app.handle(elsewhere).status(), 404);
}

}  // namespace
