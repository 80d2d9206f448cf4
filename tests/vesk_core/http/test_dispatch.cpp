// Matching requests to endpoints over real HTTP: path templates, precedence, 404/405,
// replacement, and endpoints added while the server is answering.
#include <atomic>
#include <thread>

#include "app_fixture.hpp"
#include "vesk_core/helpers/json_types.hpp"

namespace {

using vesk_core::Json;
using vesk_core::http::Request;
using vesk_core::http::Response;

class DispatchTest : public vesk_test::ServedApp {};

// Echoes which endpoint answered and what the request carried.
vesk_core::http::Handler echo(std::string name) {
    return [name](Request& request) {
        Json params = Json::object();
        for (const auto& [key, value] : request.path_params()) params[key] = value;
        return Response::json({{"endpoint", name}, {"method", request.method()}, {"params", params}});
    };
}

TEST_F(DispatchTest, RoutesByMethodTemplateAndPrecedence) {
    app().add_endpoint("GET", "/connectors/sql/integrations/{user_identifier}", echo("get-one"));
    app().add_endpoint("DELETE", "/connectors/sql/integrations/{user_identifier}", echo("delete-one"));
    app().add_endpoint("POST", "/connectors/sql/integrations", echo("create"));
    app().add_endpoint("GET", "/items/{id}", echo("item-template"));
    app().add_endpoint("GET", "/items/special", echo("item-literal"));  // literal beats the earlier template
    app().add_endpoint("get", "/a/{x}/b/{y}", echo("two-params"));     // method case does not matter

    struct Case {
        std::string method, path, endpoint;
        Json params;
    };
    const std::vector<Case> cases = {
        {"GET", "/connectors/sql/integrations/alice%40example.com", "get-one",
         {{"user_identifier", "alice@example.com"}}},
        {"DELETE", "/connectors/sql/integrations/bob", "delete-one", {{"user_identifier", "bob"}}},
        {"POST", "/connectors/sql/integrations", "create", Json::object()},
        {"GET", "/items/42", "item-template", {{"id", "42"}}},
        {"GET", "/items/special", "item-literal", Json::object()},
        {"GET", "/a/1/b/2", "two-params", {{"x", "1"}, {"y", "2"}}},
    };
    auto cli = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        auto res = c.method == "GET"      ? cli.Get(c.path.c_str())
                   : c.method == "POST"   ? cli.Post(c.path.c_str(), "", "application/json")
                                          : cli.Delete(c.path.c_str());
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
        const auto body = Json::parse(res->body);
        EXPECT_EQ(body["endpoint"], c.endpoint);
        EXPECT_EQ(body["method"], c.method);
        EXPECT_EQ(body["params"], c.params);
    }
}

TEST_F(DispatchTest, UnknownPathIs404AndOtherMethodIs405WithAllow) {
    app().add_endpoint("GET", "/things/{id}", echo("get"));
    app().add_endpoint("POST", "/things/{id}", echo("post"));
    app().add_endpoint("POST", "/vesk/mcp", echo("mcp"));

    struct Case {
        std::string method, path;
        int status;
        std::string detail, allow;
    };
    const std::vector<Case> cases = {
        {"GET", "/nothing", 404, "Not Found", ""},
        {"GET", "/things", 404, "Not Found", ""},          // a parameter needs a segment
        {"GET", "/things/", 404, "Not Found", ""},         // ... and an empty one does not count
        {"GET", "/things/1/more", 404, "Not Found", ""},
        {"PUT", "/things/1", 405, "Method Not Allowed", "GET, POST, HEAD"},
        {"GET", "/vesk/mcp", 405, "Method Not Allowed", "POST"},
        {"DELETE", "/vesk/mcp", 405, "Method Not Allowed", "POST"},
    };
    auto cli = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        auto res = c.method == "GET"    ? cli.Get(c.path.c_str())
                   : c.method == "PUT"  ? cli.Put(c.path.c_str(), "{}", "application/json")
                                        : cli.Delete(c.path.c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        EXPECT_EQ(Json::parse(res->body), (Json{{"detail", c.detail}}));
        EXPECT_EQ(res->get_header_value("Allow"), c.allow);
    }
}

TEST_F(DispatchTest, HeadFallsBackToGetWithoutBody) {
    app().add_endpoint("GET", "/ping", [](Request&) { return Response::plain("pong"); });
    auto res = client().Head("/ping");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(res->body.empty());
}

TEST_F(DispatchTest, SecondRegistrationReplacesFirstAndKeepsItsPlace) {
    app().add_endpoint("POST", "/x/{id}", echo("first"));
    app().add_endpoint("POST", "/x/literal-after", echo("literal"));
    app().add_endpoint("POST", "/x/{id}", echo("second"));

    auto res = client().Post("/x/7", "", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(Json::parse(res->body)["endpoint"], "second");
    const auto endpoints = app().endpoints();
    ASSERT_EQ(endpoints.size(), 2u);
    EXPECT_EQ(endpoints[0].path_template, "/x/{id}");
    EXPECT_EQ(endpoints[1].path_template, "/x/literal-after");
}

TEST_F(DispatchTest, EndpointsAddedWhileServingUnderLoad) {
    app().add_endpoint("GET", "/steady", [](Request&) { return Response::plain("ok"); });
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> load;
    for (int t = 0; t < 4; ++t) {
        load.emplace_back([&] {
            auto cli = client();
            cli.set_keep_alive(true);
            while (!done) {
                auto res = cli.Get("/steady");
                if (!res || res->status != 200 || res->body != "ok") ++failures;
                ++answered;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        app().add_endpoint("POST", "/added/" + std::to_string(i) + "/{id}", echo("added-" + std::to_string(i)));
    }
    done = true;
    for (auto& thread : load) thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(answered, 0);

    auto res = client().Post("/added/199/abc", "", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(Json::parse(res->body)["endpoint"], "added-199");
}

TEST_F(DispatchTest, RequestCarriesQueryHeadersAndPeer) {
    app().add_endpoint("GET", "/inspect", [](Request& request) {
        Json headers = Json::array();
        for (const auto& [name, value] : request.headers()) {
            if (name == "X-Dup" || name == "x-dup") headers.push_back(value);
        }
        return Response::json({{"q", request.query_values("q")},
                               {"missing", request.query_param("nope").has_value()},
                               {"dup_pairs", headers},
                               {"dup_lookup", request.header("X-DUP").value_or("")},
                               {"remote", request.remote_addr()}});
    });
    auto cli = client();
    httplib::Headers headers{{"X-Dup", "one"}, {"x-dup", "two"}};
    auto res = cli.Get("/inspect?q=a%20b&q=c", headers);
    ASSERT_TRUE(res);
    const auto body = Json::parse(res->body);
    EXPECT_EQ(body["q"], (Json{"a b", "c"}));
    EXPECT_EQ(body["missing"], false);
    EXPECT_EQ(body["dup_pairs"], (Json{"one", "two"}));  // same name: arrival order kept
    EXPECT_EQ(body["dup_lookup"], "two");                // the later pair wins
    EXPECT_EQ(body["remote"], "127.0.0.1");
}

TEST(EndpointTemplates, MalformedTemplatesAndMethodsAreRefused) {
    vesk_core::http::HttpApplication app;
    const auto ok = [](Request&) { return Response::plain(""); };
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"GET", "no-slash"},   {"GET", ""},         {"GET", "/a/{}"},         {"GET", "/a/{1x}"},
        {"GET", "/a/x{id}"},   {"GET", "/a/{id"},   {"BREW", "/coffee"},
    };
    for (const auto& [method, path] : bad) {
        SCOPED_TRACE(method + " " + path);
        EXPECT_THROW(app.add_endpoint(method, path, ok), std::invalid_argument);
    }
    EXPECT_TRUE(app.endpoints().empty());
}

TEST(EndpointTemplates, HandleRunsTheTableWithoutNetwork) {
    vesk_core::http::HttpApplication app;
    app.add_endpoint("POST", "/u/{name}", [](Request& request) {
        request.background_tasks().add_task([] {});
        return Response::plain(*request.path_param("name"), 201);
    });
    Request request("POST", "/u/zoe");
    const auto response = app.handle(request);
    EXPECT_EQ(response.status(), 201);
    EXPECT_EQ(response.body(), "zoe");
    EXPECT_EQ(request.background_tasks().size(), 1u);  // left for the caller to run
}

}  // namespace
