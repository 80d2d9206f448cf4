// The framework over real HTTP on loopback with a fixture plug-in: registration, the
// key check before the body, the envelope, files, pass-through responses, parameters,
// background work and the refusal of bad input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <httplib.h>
#include <memory>
#include <string>
#include <thread>

#include "fixture_plugin.hpp"
#include "vesk_core/http/http_application.hpp"
#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/fastapi.hpp"

namespace vesk_test::fixture {
namespace {

class HttpRoutes : public ::testing::Test {
protected:
    // The 64 KiB limit is what lets a 200 KiB body draw a 413 in the tests below. Clearing the
    // variable first keeps master keys of the surrounding environment out of the results.
    void SetUp() override {
        unsetenv("VESK_WHITELISTED_KEYS");
        vesk_core::http::ServerSettings settings;
        settings.max_body_bytes = 64 * 1024;
        serve(settings);
    }
    // Serves the fixture plug-in on four threads with these settings.
    void serve(vesk_core::http::ServerSettings settings) {
        // The settings come in by value, so this replaces any thread count the caller chose
        // without changing the caller's copy.
        settings.threads = 4;
        app = std::make_unique<vesk_core::http::HttpApplication>(settings);
        // The handler is built on *app, so app must exist first and has to outlive it. The schema
        // shares clients with the fixture, which is how tests count the checks made by the server.
        handler = std::make_unique<h::FastApiHttpHandler>(
            *app, "/connectors/", std::make_shared<h::auth::ApiKeyAuthenticationSchema>(clients));
        // The plug-ins are loaded against the raw handler pointer before the server starts, so
        // their routes are in place by the first request.
        plugins = vesk_core::plugin::load_plugins({fixture_class()}, {}, {handler.get()});
        // The cast is unchecked and relies on fixture_class() being the only class loaded. The
        // pointer does not own the plug-in and dangles once plugins is cleared, until serve sets
        // it again.
        plugin = static_cast<FixturePlugin*>(plugins.at(0).get());
        // Port 0 asks the system for a free port. The returned number is the one to connect to, so
        // tests need no fixed port.
        port = app->start("127.0.0.1", 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
    }
    // The server stops while the plug-ins and handler still exist. The members are destroyed
    // afterwards in reverse order of declaration: client, plugins, handler, app and last clients.
    void TearDown() override {
        app->stop();
        unsetenv("VESK_WHITELISTED_KEYS");
    }

    // An empty key leaves the header out altogether instead of sending it with an empty value.
    httplib::Result post(const std::string& path, const std::string& body, const std::string& key = "client-key",
                         const std::string& type = "application/json") {
        httplib::Headers headers;
        if (!key.empty()) headers.emplace("X-Api-Key", key);
        return client->Post(path.c_str(), headers, body, type.c_str());
    }

    std::shared_ptr<CountingClients> clients = std::make_shared<CountingClients>();
    std::unique_ptr<vesk_core::http::HttpApplication> app;
    std::unique_ptr<h::FastApiHttpHandler> handler;
    std::vector<std::unique_ptr<vesk_core::plugin::Plugin>> plugins;
    FixturePlugin* plugin = nullptr;
    int port = 0;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(HttpRoutes, EndpointsSitUnderPrefixAndPluginName) {
    std::vector<std::string> paths;
    for (const auto& endpoint : app->endpoints()) paths.push_back(endpoint.method + " " + endpoint.path_template);
    // Whole vectors are compared, so order counts too: adding, removing or moving an endpoint in
    // the fixture plug-in means changing this list. Templates keep their placeholders, as in
    // {item_id}.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "POST /connectors/fixture/echo", "GET /connectors/fixture/open",
                         "POST /connectors/fixture/upload", "GET /connectors/fixture/redirect",
                         "GET /connectors/fixture/stream", "POST /connectors/fixture/created",
                         "GET /connectors/fixture/items/{item_id}", "POST /connectors/fixture/later",
                         "POST /connectors/fixture/fail"}));
}

TEST_F(HttpRoutes, EnvelopeHasSnakeCaseDataAndUntouchedMeta) {
    auto res = post("/connectors/fixture/echo", R"({"name": "Ada", "count": 2, "ignored": true})");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // A count of 2 yields items 0 and 1, and the unknown field "ignored" has no effect. The key
    // from the request header comes back in the data, while nextCursor in meta keeps its camel
    // case.
    EXPECT_EQ(Json::parse(res->body), Json::parse(R"({"data": {"user_name": "Ada",
        "item_list": [{"item_id": 0, "secret_value": "s"}, {"item_id": 1, "secret_value": "s"}],
        "api_key": "client-key"}, "meta": {"nextCursor": "abc"}})"));
}

TEST_F(HttpRoutes, ResponseFieldsKeepOnlyTheNamedPaths) {
    // No count is sent, and one item comes back. A dotted path reaches into the elements of a
    // list, so "item_list.item_id" drops secret_value from the item. An unknown name such as
    // "missing" is skipped without an error, and both [] and null mean no selection, giving the
    // full data.
    const struct {
        const char* fields;
        const char* data;
    } cases[] = {
        {R"(["item_list.item_id"])", R"({"item_list": [{"item_id": 0}]})"},
        {R"(["user_name", "missing"])", R"({"user_name": "Ada"})"},
        {R"([])", R"({"user_name": "Ada", "item_list": [{"item_id": 0, "secret_value": "s"}], "api_key": "client-key"})"},
        {R"(null)", R"({"user_name": "Ada", "item_list": [{"item_id": 0, "secret_value": "s"}], "api_key": "client-key"})"},
    };
    for (const auto& c : cases) {
        auto res = post("/connectors/fixture/echo", std::string(R"({"name": "Ada", "response_fields": )") + c.fields + "}");
        ASSERT_TRUE(res);
        const Json body = Json::parse(res->body);
        EXPECT_EQ(body["data"], Json::parse(c.data)) << c.fields;
        EXPECT_EQ(body["meta"], Json::parse(R"({"nextCursor": "abc"})")) << "meta is never filtered";
    }
}

TEST_F(HttpRoutes, KeyIsCheckedBeforeTheBodyIsRead) {
    // The pair of rows with "{not json" shows the order: the wrong key gets 401 and the valid key
    // 422 for the same body. If the body were parsed first, both would get 422. The 200 KiB row
    // exceeds the 64 KiB limit from SetUp and is refused with 413 although it has no key either.
    const struct {
        const char* key;
        std::string body;
        int status;
    } cases[] = {
        {"", R"({"name": "x"})", 401},
        {"wrong", R"({"name": "x"})", 401},
        {"wrong", "{not json", 401},
        {"", std::string(200 * 1024, '['), 413},  // the server refuses an oversized body first
        {"client-key", "{not json", 422},
        {"client-key", R"({"count": 9})", 422},
    };
    for (const auto& c : cases) {
        auto res = post("/connectors/fixture/echo", c.body, c.key);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << c.key << " " << c.body.substr(0, 20);
        if (c.status == 401) {
            EXPECT_EQ(Json::parse(res->body), Json::parse(R"({"detail": "Invalid API key."})"));
        }
    }
    // The handler must not have run for any row, including those whose key was accepted but whose
    // body was not.
    EXPECT_EQ(plugin->echo_calls.load(), 0);
}

// A body larger than the engine reads before judging the head: the route's key check runs
// from the head, and a caller without a key gets the route's own 401 before the body is
// read.
TEST_F(HttpRoutes, ALargeBodyIsJudgedByTheRoutesKeyCheckFromItsHead) {
    // The server from SetUp is taken down in reverse order of its building: the plug-ins, then the
    // handler that refers to app, then app. Until serve returns, plugin and client still belong to
    // the old server.
    plugins.clear();
    handler.reset();
    app.reset();
    // Default settings replace the 64 KiB limit, under which this body would get 413 before the
    // key check could answer.
    serve({});

    // The body is valid JSON with a name of 204,800 characters, so the key is the only thing that
    // separates the 401 answers from the 200 below.
    const std::string body = R"({"name": ")" + std::string(200 * 1024, 'x') + R"("})";
    for (const char* key : {"", "wrong"}) {
        auto res = post("/connectors/fixture/echo", body, key);
        ASSERT_TRUE(res) << key;
        EXPECT_EQ(res->status, 401) << key;
        EXPECT_EQ(Json::parse(res->body), Json::parse(R"({"detail": "Invalid API key."})"));
        // With the body left unread, its bytes would be taken for the next request if the
        // connection stayed open, so the answer has to close it.
        EXPECT_EQ(res->get_header_value("Connection"), "close");
    }
    EXPECT_EQ(plugin->echo_calls.load(), 0);
    // The same body with a good key is read in full, which shows that size alone was not the
    // reason for the refusals.
    auto keyed = post("/connectors/fixture/echo", body);
    ASSERT_TRUE(keyed);
    EXPECT_EQ(keyed->status, 200);
    EXPECT_EQ(Json::parse(keyed->body)["data"]["user_name"].get<std::string>().size(), 200u * 1024u);
}

TEST_F(HttpRoutes, MasterKeysAreReadAtEveryCheck) {
    // The blanks around master-1 and the empty entry are dropped, so the key as sent matches.
    setenv("VESK_WHITELISTED_KEYS", " master-1 , ,other", 1);
    auto res = post("/connectors/fixture/echo", R"({"name": "x"})", "master-1");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(clients->calls.load(), 0) << "a master key never reaches the client service";

    // The list changes while the server is running. Since master-1 is no longer on it, the key
    // falls through to the client service, which makes the one call counted below and refuses it.
    setenv("VESK_WHITELISTED_KEYS", "master-2", 1);
    res = post("/connectors/fixture/echo", R"({"name": "x"})", "master-1");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_EQ(clients->calls.load(), 1);
}

TEST_F(HttpRoutes, PublicRouteNeedsNoKey) {
    // The User-Agent value comes back in the data, so a public route still receives its request
    // headers.
    httplib::Headers headers{{"User-Agent", "probe/1"}};
    auto res = client->Get("/connectors/fixture/open", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(Json::parse(res->body)["data"], Json::parse(R"({"user_agent": "probe/1"})"));
    EXPECT_EQ(clients->calls.load(), 0);
}

TEST_F(HttpRoutes, MultipartFormFillsFileFields) {
    // Each item is name, content, filename and content type. Parts with a filename fill the file
    // fields, the two parts named "attachments" gather into one list in the order sent, and "hello
    // bytes" gives the size 11.
    httplib::MultipartFormDataItems items = {
        {"title", "Report", "", ""},
        {"file", "hello bytes", "report.txt", "text/plain"},
        {"attachments", "a1", "a.bin", "application/octet-stream"},
        {"attachments", "a2", "b.bin", "application/octet-stream"},
    };
    auto res = client->Post("/connectors/fixture/upload", httplib::Headers{{"X-Api-Key", "client-key"}}, items);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(Json::parse(res->body)["data"], Json::parse(R"({"title": "Report", "filename": "report.txt", "size": 11,
        "content_type": "text/plain", "content": "hello bytes", "attachments": ["a1", "a2"]})"));

    // A text where the file belongs, a missing file, and a JSON body are all refused.
    res = client->Post("/connectors/fixture/upload", httplib::Headers{{"X-Api-Key", "client-key"}},
                       httplib::MultipartFormDataItems{{"title", "T", "", ""}, {"file", "not a file", "", ""}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 422);
    EXPECT_EQ(Json::parse(res->body)["detail"][0]["msg"], "Value error, Expected UploadFile, got <class 'str'>");
    res = client->Post("/connectors/fixture/upload", httplib::Headers{{"X-Api-Key", "client-key"}},
                       httplib::MultipartFormDataItems{{"title", "T", "", ""}});
    ASSERT_TRUE(res);
    EXPECT_EQ(Json::parse(res->body)["detail"], Json::parse(R"([{"loc": ["body", "file"], "msg": "Field required", "type": "missing"}])"));
    // The route takes a form, so the content type decides here: the answer is 415, not a 422 about
    // the file field.
    res = post("/connectors/fixture/upload", R"({"title": "T", "file": {"$upload": 0}})");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 415);
}

TEST_F(HttpRoutes, RedirectsAndStreamsPassThrough) {
    // The httplib client does not follow redirects unless told to, so the 307 itself arrives and
    // no request goes to the target.
    auto res = client->Get("/connectors/fixture/redirect", httplib::Headers{{"X-Api-Key", "client-key"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 307);
    EXPECT_EQ(res->get_header_value("Location"), "https://example.com/next");

    res = client->Get("/connectors/fixture/stream", httplib::Headers{{"X-Api-Key", "client-key"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // The chunks arrive joined and without an envelope, unlike the results of the other handlers.
    EXPECT_EQ(res->body, "chunk-1;chunk-2");
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain");
}

TEST_F(HttpRoutes, PlainResponseKeepsItsStatusInTheEnvelope) {
    auto res = post("/connectors/fixture/created", "");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 201);
    // The text of the response becomes one JSON string and is not parsed. This is why createdId
    // keeps its camel case: snake case applies to the keys of data, not to text inside a string.
    EXPECT_EQ(Json::parse(res->body), Json::parse(R"({"data": "{\"createdId\": 7}", "meta": null})"));
}

TEST_F(HttpRoutes, PathAndQueryValuesAreValidated) {
    const httplib::Headers key{{"X-Api-Key", "client-key"}};
    // The path text "42" arrives as a number, and a query value left out, as in the next call,
    // becomes null. Text that is no integer is refused with "path" in its location.
    auto res = client->Get("/connectors/fixture/items/42?q=red", key);
    ASSERT_TRUE(res);
    EXPECT_EQ(Json::parse(res->body)["data"], Json::parse(R"({"item_id": 42, "q": "red"})"));
    res = client->Get("/connectors/fixture/items/42", key);
    ASSERT_TRUE(res);
    EXPECT_EQ(Json::parse(res->body)["data"], Json::parse(R"({"item_id": 42, "q": null})"));
    res = client->Get("/connectors/fixture/items/abc", key);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 422);
    EXPECT_EQ(Json::parse(res->body)["detail"][0]["loc"], Json::parse(R"(["path", "item_id"])"));
}

TEST_F(HttpRoutes, BackgroundTasksRunAfterTheAnswer) {
    auto res = post("/connectors/fixture/later", "");
    ASSERT_TRUE(res);
    // The value false is the flag as it stood when the handler made its answer, before the task
    // had run.
    EXPECT_EQ(Json::parse(res->body)["data"], Json::parse(R"({"queued": false})"));
    // The task may finish after the client has its answer, so this polls for up to 200 times 10
    // ms, about two seconds, and stops as soon as the flag is set.
    for (int i = 0; i < 200 && !plugin->ran_later; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(plugin->ran_later);
}

TEST_F(HttpRoutes, BadInputGetsAClearRefusal) {
    // The statuses separate three kinds of refusal. A wrong content type gives 415. Brackets
    // nested 600 deep and bytes that are not UTF-8 give 400. An empty body, a wrongly typed name
    // and a list in place of an object give 422.
    const struct {
        std::string body;
        std::string type;
        int status;
    } cases[] = {
        {R"({"name": 5})", "application/json", 422},
        {"", "application/json", 422},
        {R"({"name": "x"})", "text/plain", 415},
        {std::string(600, '[') + std::string(600, ']'), "application/json", 400},
        {"{\"name\": \"\xff\xfe\"}", "application/json", 400},
        {"[1, 2]", "application/json", 422},
    };
    for (const auto& c : cases) {
        auto res = post("/connectors/fixture/echo", c.body, "client-key", c.type);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << c.body.substr(0, 30);
        EXPECT_TRUE(Json::parse(res->body).contains("detail"));
    }
    auto res = post("/connectors/fixture/echo", "");
    EXPECT_EQ(Json::parse(res->body)["detail"], Json::parse(R"([{"loc": ["body"], "msg": "Field required", "type": "missing"}])"));
    // This route exists, so the 404 is the error of its handler, sent as a plain detail without
    // the envelope.
    res = post("/connectors/fixture/fail", "");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(Json::parse(res->body), Json::parse(R"({"detail": "Nothing here."})"));
    EXPECT_EQ(plugin->echo_calls.load(), 0);
}

}  // namespace
}  // namespace vesk_test::fixture
