// The route table: order of paths and methods, replacement in place, exact paths, and
// marks that travel with the shared handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_server_plugins/handler/decorators.hpp"
#include "vesk_server_plugins/handler/route.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::handler {
namespace {

// The name is the only thing that tells these handlers apart. The tests look at the table and do
// not call them, so the null result plays no part.
RouteHandlerPtr make(const char* name) {
    return route(name, std::nullopt, [] { return vesk_core::Json(nullptr); });
}

// Flattens each entry to "METHOD path name" in table order, so one comparison covers order, path
// and handler.
std::vector<std::string> listing(const Router& router) {
    std::vector<std::string> out;
    for (const auto& entry : router.get_routes()) {
        out.push_back(std::string(method_name(entry.method)) + " " + entry.path + " " + entry.handler->name());
    }
    return out;
}

TEST(Router, GroupsByPathInOrderOfFirstRegistration) {
    Router router;
    EXPECT_TRUE(router.get_routes().empty());
    // "/a" is seen first, so its GET is listed ahead of "/b" although it is registered later.
    router.post("/a")(make("one"));
    router.get("/b")(make("two"));
    router.get("/a")(make("three"));
    router.post("/a")(make("four"));  // replaces "one" in its place
    // An empty method list registers nothing, so "/a/" does not appear in the table.
    router.route("/a/", {})(make("none"));
    // The repeated HEAD is registered once. Paths are compared exactly, so "a", "/a" and "/A" are
    // three separate groups.
    router.route("a", {HttpMethod::HEAD, HttpMethod::OPTIONS, HttpMethod::HEAD})(make("five"));
    router.add_route(HttpMethod::DELETE, "/A", make("six"));
    router.add_route(HttpMethod::PUT, "/integrations/{user_identifier}", make("seven"));
    (void)router.patch("/never");  // a registration never applied registers nothing
    EXPECT_EQ(listing(router), (std::vector<std::string>{"POST /a four", "GET /a three", "GET /b two", "HEAD a five",
                                                         "OPTIONS a five", "DELETE /A six",
                                                         "PUT /integrations/{user_identifier} seven"}));
}

TEST(Router, OneHandlerUnderTwoMethodsIsOneObjectAndCarriesItsMarks) {
    Router router;
    const auto handler = make("shared");
    EXPECT_FALSE(handler->is_public());
    EXPECT_FALSE(handler->is_excluded_from_mcp());
    // Both methods receive the same pointer, not copies.
    const auto returned = router.route("/x", {HttpMethod::GET, HttpMethod::POST})(handler);
    EXPECT_EQ(returned, handler) << "registration hands back the very handler";
    // The mark is set on the shared handler itself, so it holds for each method that handler
    // serves. Marking only one method would take a second handler object.
    EXPECT_EQ(public_route(handler), handler);
    const auto routes = router.get_routes();
    ASSERT_EQ(routes.size(), 2U);
    EXPECT_EQ(routes[0].handler, routes[1].handler);
    EXPECT_TRUE(routes[1].handler->is_public()) << "a mark set after registration shows in the table";
    EXPECT_FALSE(routes[1].handler->is_excluded_from_mcp());
    // It works the other way too: a mark set through a table entry shows on the pointer the test
    // started with.
    exclude_from_mcp(routes[0].handler);
    EXPECT_TRUE(handler->is_excluded_from_mcp());
}

TEST(Router, MethodsReadAsTheirNames) {
    EXPECT_EQ(to_string(HttpMethod::POST), "HttpMethod.POST");
    // This pins the numeric value, so an enumerator inserted before OPTIONS without a fixed number
    // would fail here.
    EXPECT_EQ(static_cast<int>(HttpMethod::OPTIONS), 7);
    EXPECT_EQ(method_name(HttpMethod::PATCH), "PATCH");
}

}  // namespace
}  // namespace vesk_server_plugins::handler
