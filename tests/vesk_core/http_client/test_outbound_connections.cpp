#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/http_client/http_stream.hpp"
#include "vesk_core/http_client/outbound_connections.hpp"

#include "fakes/github_server.hpp"
#include "fakes/loopback_server.hpp"

namespace hc = vesk_core::http_client;

namespace outbound_connections_test {

// A peer that keeps connections alive and counts those the requests arrived on. Its /held
// route answers once `held_at_once` requests wait there together (or after 5 s), so that
// many connections are open at once.
class CountingPeer : public ::testing::Test {
protected:
    void SetUp() override {
        server_.set_keep_alive_max_count(1000000);
        server_.set_keep_alive_timeout(3);  // stop() waits out the kept connections
        server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
        server_.Get("/plain", [this](const httplib::Request& req, httplib::Response& res) {
            seen(req);
            res.set_content("ok", "text/plain");
        });
        server_.Get("/held", [this](const httplib::Request& req, httplib::Response& res) {
            seen(req);
            std::unique_lock lock(mutex_);
            ++held_;
            arrived_.notify_all();
            arrived_.wait_for(lock, std::chrono::seconds(5), [this] { return held_ >= held_at_once_; });
            res.set_content("ok", "text/plain");
        });
        port_ = vesk_test::serve_on_loopback(server_, thread_, "the counting peer");
    }
    void TearDown() override {
        hc::keep_outbound_connections_per_host(hc::kDefaultOutboundConnectionsPerHost);
        vesk_test::stop_loopback(server_, thread_);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::size_t connections() const {
        const std::lock_guard lock(mutex_);
        return remote_ports_.size();
    }
    // `threads` new threads, each making one call to /held at the same time.
    void held_burst(std::size_t threads) {
        {
            const std::lock_guard lock(mutex_);
            held_ = 0;
            held_at_once_ = threads;
        }
        std::vector<std::thread> callers;
        for (std::size_t i = 0; i < threads; ++i) {
            callers.emplace_back([this] { EXPECT_EQ(hc::send({.url = url("/held")}).status, 200); });
        }
        for (auto& caller : callers) caller.join();
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;

private:
    void seen(const httplib::Request& req) {
        const std::lock_guard lock(mutex_);
        remote_ports_.insert(req.remote_port);
    }

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::size_t held_ = 0;
    std::size_t held_at_once_ = 0;
    std::set<int> remote_ports_;
};

}  // namespace outbound_connections_test

using outbound_connections_test::CountingPeer;

TEST_F(CountingPeer, AThreadThatEndedLeavesItsConnectionsToTheNextCallers) {
    std::thread([this] { EXPECT_EQ(hc::send({.url = url("/plain")}).status, 200); }).join();
    EXPECT_EQ(connections(), 1u);
    // New threads, one after the other and then a burst as wide as what was kept.
    for (int i = 0; i < 3; ++i) std::thread([this] { EXPECT_EQ(hc::send({.url = url("/plain")}).status, 200); }).join();
    EXPECT_EQ(connections(), 1u);
    held_burst(4);
    EXPECT_EQ(connections(), 4u);
    held_burst(4);
    EXPECT_EQ(connections(), 4u) << "a second burst of new threads found the first one's connections";
}

TEST_F(CountingPeer, NoMoreConnectionsAreKeptToAHostThanTheBoundWithMoreThreadsThanThat) {
    hc::keep_outbound_connections_per_host(2);
    held_burst(8);
    EXPECT_EQ(connections(), 8u);
    // Two of the eight were kept: another burst of eight opens six.
    held_burst(8);
    EXPECT_EQ(connections(), 14u);
}

TEST_F(CountingPeer, ACallThatAsksForAFreshConnectionOpensOne) {
    hc::send({.url = url("/plain")});
    const std::size_t before = connections();
    hc::send({.url = url("/plain"), .fresh_connection = true});
    hc::send({.url = url("/plain"), .fresh_connection = true});
    EXPECT_EQ(connections(), before + 2);
}

// After a burst no call may come for a long while: the kept connections still close once
// their idle life is over, instead of holding their buffers until the next call.
TEST_F(CountingPeer, IdleConnectionsCloseAfterTheirLifeWithoutAnotherCall) {
    hc::detail::OutboundConnections pool(std::chrono::milliseconds(300));
    {
        const hc::detail::LentHandle lent = pool.lend();
        const std::string target = url("/plain");
        curl_easy_setopt(lent.get(), CURLOPT_URL, target.c_str());
        curl_easy_setopt(lent.get(), CURLOPT_WRITEFUNCTION,
                         +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
        ASSERT_EQ(curl_easy_perform(lent.get()), CURLE_OK);
    }
    EXPECT_EQ(pool.idle_handles(), 1u) << "a handle just given back is kept for the next call";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pool.idle_handles() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(pool.idle_handles(), 0u) << "the idle connection was still kept 5 s after its 300 ms life";
    EXPECT_EQ(connections(), 1u);
}

// The trusted store is read once and shared by every new connection: it still refuses a
// certificate nothing trusts, and accepts the peer's own authority where a call names it.
TEST(OutboundTrust, TheStoreReadOnceRefusesAnUnknownCertificateAndAcceptsTheConfiguredOne) {
    const vesk_test::FakeGithubServer peer{vesk_test::FakeGithubOptions{.tls = true}};
    const vesk_test::FakeGithubServer other{vesk_test::FakeGithubOptions{.tls = true}};
    const std::string user = peer.base_url() + "/user";
    for (int round = 0; round < 2; ++round) {  // the second round on the kept stores
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_THROW(hc::send({.url = user, .fresh_connection = true}), hc::HttpClientError) << "the system's trust";
        EXPECT_THROW(hc::send({.url = user, .ca_file = other.ca_file(), .fresh_connection = true}), hc::HttpClientError)
            << "another authority";
        // 401: no token, but the TLS exchange was accepted.
        EXPECT_EQ(hc::send({.url = user, .ca_file = peer.ca_file(), .fresh_connection = true}).status, 401);
        EXPECT_EQ(hc::send({.url = user, .ca_file = peer.ca_file()}).status, 401);
        EXPECT_THROW(hc::send({.url = user, .fresh_connection = true}), hc::HttpClientError)
            << "no connection or TLS session made under the peer's authority serves the system's trust";
        EXPECT_THROW(hc::send({.url = user}), hc::HttpClientError);
    }
    EXPECT_THROW(hc::send({.url = user, .ca_file = "/nonexistent/bundle.pem"}), hc::HttpClientError);
    const auto streamed = hc::open_stream({.url = user, .ca_file = peer.ca_file()});
    EXPECT_EQ(streamed.status(), 401);
    EXPECT_THROW(hc::open_stream({.url = user, .ca_file = other.ca_file()}), hc::HttpClientError);
}
