#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "vesk_core/http_client/http_client.hpp"

#include "fakes/loopback_server.hpp"

namespace hc = vesk_core::http_client;

// A named namespace: the TEST_F classes derived from the fixture have external linkage.
namespace http_client_test {

class LoopbackServer : public ::testing::Test {
protected:
    void SetUp() override {
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Seen-Type", req.get_header_value("Content-Type"));
            res.set_header("X-Seen-Auth", req.get_header_value("Authorization"));
            res.set_content(req.body, "application/json");
        });
        server_.Get("/status/418", [](const httplib::Request&, httplib::Response& res) {
            res.status = 418;
            res.set_content("teapot", "text/plain");
        });
        server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            res.set_content("late", "text/plain");
        });
        server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(4096, 'x'), "text/plain");
        });
        server_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/status/418"); });
        server_.set_keep_alive_max_count(1);  // so stop() need not wait for idle connections
        port_ = vesk_test::serve_on_loopback(server_, thread_, "the test server");
    }
    void TearDown() override {
        vesk_test::stop_loopback(server_, thread_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace http_client_test

using http_client_test::LoopbackServer;

TEST_F(LoopbackServer, JsonBodyHeadersAndBasicAuthReachTheServer) {
    hc::HttpRequest request;
    request.method = "POST";
    request.url = url("/echo");
    request.basic_auth = std::make_pair("id", "secret");
    request.json({{"b", 1}, {"a", "ü"}});
    const auto response = hc::send(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.json(), (vesk_core::Json{{"b", 1}, {"a", "ü"}}));
    EXPECT_EQ(response.header("x-seen-type"), "application/json");
    EXPECT_EQ(response.header("X-Seen-Auth"), "Basic aWQ6c2VjcmV0");
}

TEST_F(LoopbackServer, ErrorStatusesAreResponsesAndRedirectsAreOptIn) {
    const auto teapot = hc::send({.url = url("/status/418")});
    EXPECT_EQ(teapot.status, 418);
    EXPECT_FALSE(teapot.ok());
    EXPECT_EQ(hc::send({.url = url("/redirect")}).status, 302);
    EXPECT_EQ(hc::send({.url = url("/redirect"), .follow_redirects = true}).status, 418);
}

TEST_F(LoopbackServer, TransportFailuresThrow) {
    EXPECT_THROW(hc::send({.url = url("/slow"), .timeout = std::chrono::milliseconds(200)}), hc::HttpClientError);
    EXPECT_THROW(hc::send({.url = url("/big"), .max_response_bytes = 1024}), hc::HttpClientError);
    EXPECT_THROW(hc::send({.url = "file:///etc/passwd"}), hc::HttpClientError);
    EXPECT_THROW(hc::send({.url = "gopher://127.0.0.1/"}), hc::HttpClientError);
    // A port nothing listens on any more: serve on it, stop, call it.
    httplib::Server closed;
    const int port = closed.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { closed.listen_after_bind(); });
    while (!closed.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    closed.stop();
    serving.join();
    EXPECT_THROW(hc::send({.url = "http://127.0.0.1:" + std::to_string(port) + "/"}), hc::HttpClientError);
}

TEST(HttpClientText, QueryAndUrlHelpers) {
    struct Case {
        std::string url;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"https://a.example/cb", "https://a.example/cb?error=cancelled_error&x=a%20b"},
        {"https://a.example/cb?x=1", "https://a.example/cb?x=1&error=cancelled_error&x=a%20b"},
        {"https://a.example/cb?", "https://a.example/cb?error=cancelled_error&x=a%20b"},
        {"https://a.example/cb#frag", "https://a.example/cb?error=cancelled_error&x=a%20b#frag"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hc::with_query(c.url, {{"error", "cancelled_error"}, {"x", "a b"}}), c.expected) << c.url;
    }
    EXPECT_EQ(hc::url_encode("a+b/c=d&é"), "a%2Bb%2Fc%3Dd%26%C3%A9");
    for (const std::string good : {"http://h", "https://h.example:8443/p?q#f", "HTTPS://H"}) {
        EXPECT_TRUE(hc::is_http_url(good)) << good;
    }
    for (const std::string bad : {"", "ftp://h", "http://", "https:///path", "javascript:alert(1)", "http://a b", "//h"}) {
        EXPECT_FALSE(hc::is_http_url(bad)) << bad;
    }
}

// A body the answer reader refuses is the client's own error, naming the fault and its
// place, never the JSON library's words.
TEST(HttpResponse, AnUnreadableBodyIsAnHttpClientErrorNamingTheFault) {
    const struct {
        std::string body;
        std::string text;
    } cases[] = {
        {"<html>", "The response (status 200) could not be read: not JSON at the top level"},
        {R"({"size": [1e400]})", "The response (status 200) could not be read: a number out of range at size[0]"},
        {std::string(2000, '[') + std::string(2000, ']'),
         "The response (status 200) could not be read: nested deeper than 1024 levels at "
         "[0][0][0][0][0][0][0][0]...[0][0][0]"},
    };
    for (const auto& c : cases) {
        hc::HttpResponse response;
        response.status = 200;
        response.body = c.body;
        try {
            (void)response.json();
            ADD_FAILURE() << "read " << c.body.substr(0, 20);
        } catch (const hc::HttpClientError& error) {
            EXPECT_EQ(std::string(error.what()), c.text);
        }
    }
}
