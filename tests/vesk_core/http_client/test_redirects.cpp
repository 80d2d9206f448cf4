// A redirect is followed only where it cannot carry a call elsewhere or send it twice: a
// GET or HEAD that asked for it, to the same origin. Any other redirect is the answer, and
// nothing of the call reaches the host it names.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "fakes/loopback_server.hpp"
#include "fakes/redirect_target.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/http_client/same_origin.hpp"

namespace http_redirects_test {

namespace hc = vesk_core::http_client;

class Redirects : public ::testing::Test {
protected:
    void SetUp() override {
        // /moved?status=N&to=URL answers N with Location URL, whatever the method.
        const auto moved = [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.get_param_value("status"));
            res.set_header("Location", req.get_param_value("to"));
            res.set_content(R"({"message": "moved"})", "application/json");
        };
        server_.Get("/moved", moved);
        server_.Post("/moved", moved);
        server_.Get("/here", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Authorization"), "text/plain");
        });
        server_.set_keep_alive_max_count(1);
        port_ = vesk_test::serve_on_loopback(server_, thread_, "the redirecting server");
    }
    void TearDown() override { vesk_test::stop_loopback(server_, thread_); }

    std::string moved(int status, const std::string& to) const {
        return hc::with_query("http://127.0.0.1:" + std::to_string(port_) + "/moved",
                              {{"status", std::to_string(status)}, {"to", to}});
    }
    std::string here() const { return "http://127.0.0.1:" + std::to_string(port_) + "/here"; }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(Redirects, OnlyAReadToItsOwnOriginIsFollowed) {
    vesk_test::RedirectTarget elsewhere;
    const std::string localhost_here = "http://localhost:" + std::to_string(port_) + "/here";
    const struct {
        const char* name;
        std::string method;
        int status;
        std::string to;
        long answered;
    } cases[] = {
        {"same origin, GET", "GET", 302, here(), 200},
        {"same origin, relative", "GET", 301, "/here", 200},
        {"another port", "GET", 302, elsewhere.url("/taken"), 302},
        {"another host name, same address", "GET", 307, localhost_here, 307},
        {"another scheme", "GET", 308, "https://127.0.0.1:" + std::to_string(port_) + "/here", 308},
        {"a write, same origin", "POST", 307, here(), 307},
        {"a write, elsewhere", "POST", 302, elsewhere.url("/taken"), 302},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hc::HttpRequest request{.method = c.method, .url = moved(c.status, c.to), .follow_redirects = true};
        request.header("Authorization", "Bearer planted-token").header("X-API-KEY", "planted-key");
        if (c.method == "POST") request.json({{"a", 1}});
        const auto response = hc::send(request);
        EXPECT_EQ(response.status, c.answered);
        if (c.answered == 200) {
            EXPECT_EQ(response.body, "Bearer planted-token");  // its own host keeps the call whole
        }
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(Redirects, AreNotFollowedUnlessAskedFor) {
    vesk_test::RedirectTarget elsewhere;
    for (const int status : {301, 302, 303, 307, 308}) {
        EXPECT_EQ(hc::send({.url = moved(status, here())}).status, status);
        EXPECT_EQ(hc::send({.method = "POST", .url = moved(status, elsewhere.url("/taken"))}).status, status);
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(SameOrigin, IsSchemeHostAndPortWithTheDefaultPortFilledIn) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"https://api.example/a", "https://api.example:443/b?c", true},
        {"http://API.Example/a", "http://api.example:80/", true},
        {"https://api.example/a", "http://api.example/a", false},
        {"https://api.example/a", "https://api.example:8443/a", false},
        {"https://api.example/a", "https://evil.example/a", false},
        {"https://api.example/a", "https://api.example.evil.example/a", false},
        {"https://api.example/a", "https://user@evil.example/a", false},
        {"https://api.example/a", "not a url", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hc::same_origin(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace http_redirects_test
