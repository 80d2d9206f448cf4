#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

#include "vesk_core/http_client/http_client.hpp"

#include "fakes/dropping_relay.hpp"
#include "fakes/loopback_server.hpp"

namespace hc = vesk_core::http_client;

namespace sent_once_test {

// An upstream that answers every method on /write and on /plain, behind a relay that
// drops the first request to /write once it has read it.
class DroppedWrite : public ::testing::Test {
protected:
    void SetUp() override {
        server_.set_keep_alive_max_count(1000000);
        server_.set_keep_alive_timeout(3);
        const auto answer = [this](const httplib::Request&, httplib::Response& res) {
            ++answered_;
            res.set_content(R"({"id": 1})", "application/json");
        };
        for (const char* path : {"/write", "/plain"}) {
            server_.Get(path, answer);
            server_.Post(path, answer);
            server_.Put(path, answer);
            server_.Patch(path, answer);
            server_.Delete(path, answer);
        }
        port_ = vesk_test::serve_on_loopback(server_, thread_, "the upstream of the relay");
    }
    void TearDown() override { vesk_test::stop_loopback(server_, thread_); }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> answered_{0};
};

struct DroppedCase {
    const char* what;
    const char* method;
    const char* body;
    bool only_reads;
    bool fresh_connection;
    std::size_t reads;  // of the dropped request, at the relay
    bool answered;      // the second sending was answered
};

TEST_F(DroppedWrite, AWriteIsReadOnceAndFailsWhileAnIdempotentRequestOrAQueryIsSentAgain) {
    const DroppedCase cases[] = {
        {"a POST on a kept connection", "POST", R"({"title": "x"})", false, false, 1, false},
        {"a POST without a body", "POST", "", false, false, 1, false},
        {"a PATCH", "PATCH", R"({"state": "closed"})", false, false, 1, false},
        {"a POST on a connection of its own", "POST", R"({"title": "x"})", false, true, 1, false},
        {"a POST that only reads", "POST", R"({"query": "{ viewer { login } }"})", true, false, 2, true},
        {"a PUT", "PUT", R"({"merge": true})", false, false, 2, true},
        {"a DELETE", "DELETE", "", false, false, 2, true},
        {"a GET", "GET", "", false, false, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string start = std::string(c.method) + " /write";
        vesk_test::DroppingRelay relay(start, port_);
        // The call before leaves its connection kept, so the dropped request rides it.
        ASSERT_EQ(hc::send({.url = relay.base_url() + "/plain"}).status, 200);
        hc::HttpRequest request{.method = c.method, .url = relay.base_url() + "/write", .body = c.body};
        request.only_reads = c.only_reads;
        request.fresh_connection = c.fresh_connection;
        const int answered_before = answered_;
        if (c.answered) {
            EXPECT_EQ(hc::send(request).status, 200);
            EXPECT_EQ(answered_ - answered_before, 1);
        } else {
            try {
                hc::send(request);
                ADD_FAILURE() << "the dropped write was answered";
            } catch (const hc::ClosedBeforeAnswer& error) {
                EXPECT_STREQ(error.what(),
                             "HTTP request failed: the outside service closed the connection before answering; the "
                             "request may have been carried out");
                EXPECT_FALSE(error.no_connection()) << "a caller would take that as safe to send again";
            }
            EXPECT_EQ(answered_, answered_before) << "the write reached the service a second time";
        }
        EXPECT_EQ(relay.matching_reads(), c.reads);
        EXPECT_EQ(relay.carried_before_drop(), c.fresh_connection ? 0u : 1u) << "the request rode the kept connection";
    }
}

// Sending once must not cost writes their kept connections.
TEST_F(DroppedWrite, WritesStillRideKeptConnections) {
    vesk_test::DroppingRelay relay("POST /nothing-is-dropped", port_);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(hc::send({.method = "POST", .url = relay.base_url() + "/write", .body = "{}"}).status, 200);
        EXPECT_EQ(hc::send({.method = "PATCH", .url = relay.base_url() + "/write", .body = "{}"}).status, 200);
        EXPECT_EQ(hc::send({.url = relay.base_url() + "/plain"}).status, 200);
    }
    EXPECT_EQ(relay.connections(), 1u);
}

}  // namespace sent_once_test
