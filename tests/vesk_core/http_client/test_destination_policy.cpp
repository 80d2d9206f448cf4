// Which addresses a caller-given call may reach, and that the client holds to it on the
// address it connects to: a refused one is never connected to, whatever the name.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "vesk_core/http_client/destination_policy.hpp"
#include "vesk_core/http_client/http_client.hpp"

#include "fakes/loopback_server.hpp"

namespace destination_policy_test {

namespace hc = vesk_core::http_client;

TEST(DestinationPolicy, InternalNetworksAreRefusedPublicOnesPermitted) {
    const hc::DestinationPolicy policy;
    for (const char* internal :
         {"127.0.0.1", "127.255.255.254", "0.0.0.0", "0.1.2.3", "10.0.0.1", "172.16.0.1", "172.31.255.255",
          "192.168.1.1", "169.254.169.254", "100.64.0.1", "100.127.255.255", "224.0.0.1", "239.255.255.250",
          "255.255.255.255", "::", "::1", "fe80::1", "febf::1", "fc00::1", "fd12:3456::1", "ff02::1",
          "::ffff:127.0.0.1", "::ffff:169.254.169.254", "::ffff:10.1.1.1", "::ffff:0.0.0.0", "not an address", "",
          // IPv6 forms that hand an internal IPv4 address on: IPv4-compatible, NAT64, 6to4.
          "::127.0.0.1", "::10.0.0.1", "::169.254.169.254", "::0.0.0.2", "64:ff9b::127.0.0.1", "64:ff9b::a9fe:a9fe",
          "64:ff9b::192.168.0.1", "64:ff9b:1::7f00:1", "64:ff9b:1::808:808",  // a local-use /48 reads 0.0.0.0 first
          "64:ff9b:1:808:8:808:a00:1",   // public at /48, /56 and /64, 10.0.0.1 at /96
          "64:ff9b:1:a00:1:808:808:808", // 10.0.1.8 at /48, public at /96
          "2002:7f00:1::", "2002:a9fe:a9fe::1", "2002:c0a8:101:1::1", "2002::"}) {
        EXPECT_FALSE(policy.permits_literal(internal)) << internal;
    }
    for (const char* external : {"8.8.8.8", "172.15.255.255", "172.32.0.1", "100.63.255.255", "100.128.0.1",
                                 "169.253.0.1", "192.169.0.1", "223.255.255.255", "2606:4700::1111", "fec0::1",
                                 "::ffff:8.8.8.8", "::8.8.8.8", "64:ff9b::8.8.8.8", "64:ff9b:1:808:8:808:808:808",
                                 "2002:808:808::1", "64:ff9b:2::7f00:1", "2003:7f00:1::"}) {
        EXPECT_TRUE(policy.permits_literal(external)) << external;
    }
}

TEST(DestinationPolicy, AnOperatorOpensRangesOfTheirOwn) {
    const hc::DestinationPolicy policy(" 127.0.0.0/8 ,, 10.1.0.0/16, ::1, fd00::/8, ::ffff:192.168.7.0/120 ");
    for (const char* opened : {"127.0.0.1", "::ffff:127.0.0.1", "10.1.200.3", "::1", "fd00::5", "192.168.7.9",
                               // an opened IPv4 range opens the IPv6 forms that carry it
                               "::127.0.0.1", "64:ff9b::7f00:1", "2002:a01:c803::", "64:ff9b::192.168.7.1"}) {
        EXPECT_TRUE(policy.permits_literal(opened)) << opened;
    }
    for (const char* still_refused : {"10.2.0.1", "169.254.169.254", "fc00::1", "192.168.8.1", "fe80::1",
                                      "::10.2.0.1", "64:ff9b::a9fe:a9fe", "2002:c0a8:801::"}) {
        EXPECT_FALSE(policy.permits_literal(still_refused)) << still_refused;
    }
    // A translator's own prefix, opened as such, opens what it translates to.
    const hc::DestinationPolicy translator("64:ff9b::/96");
    EXPECT_TRUE(translator.permits_literal("64:ff9b::7f00:1"));
    EXPECT_FALSE(translator.permits_literal("2002:7f00:1::"));
    for (const char* bad : {"10.0.0.0/33", "::1/129", "host.example", "10.0.0.0/", "10.0.0.0/x", "1.2.3.4/-1",
                            "::ffff:1.2.3.4/95"}) {
        EXPECT_THROW(hc::DestinationPolicy{bad}, std::invalid_argument) << bad;
    }
}

// A loopback receiver that counts the requests reaching it.
class Receiver : public ::testing::Test {
protected:
    void SetUp() override {
        server_.Post("/cb", [this](const httplib::Request&, httplib::Response& res) {
            ++received_;
            res.set_content("{}", "application/json");
        });
        server_.set_keep_alive_max_count(1);
        port_ = vesk_test::serve_on_loopback(server_, thread_, "the test server");
    }
    void TearDown() override {
        vesk_test::stop_loopback(server_, thread_);
    }
    hc::HttpRequest post_to(const std::string& host, std::shared_ptr<const hc::DestinationPolicy> policy) const {
        hc::HttpRequest request;
        request.method = "POST";
        request.url = "http://" + host + ":" + std::to_string(port_) + "/cb";
        request.body = "{}";
        request.destinations = std::move(policy);
        return request;
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> received_{0};
};

TEST_F(Receiver, ARefusedAddressIsNeverConnectedToWhateverNamesIt) {
    const auto closed = std::make_shared<const hc::DestinationPolicy>();
    // Literal, name, decimal and hexadecimal spellings all land on 127.0.0.1.
    for (const char* host : {"127.0.0.1", "localhost", "2130706433", "0x7f.0.0.1", "127.1"}) {
        try {
            (void)hc::send(post_to(host, closed));
            ADD_FAILURE() << host << " was reached";
        } catch (const hc::DestinationRefused& refused) {
            const std::string text = refused.what();
            EXPECT_TRUE(text.find("127.0.0.1") != std::string::npos || text.find("::1") != std::string::npos) << text;
        } catch (const hc::HttpClientError& other) {
            ADD_FAILURE() << host << ": " << other.what();
        }
    }
    EXPECT_EQ(received_.load(), 0);

    // Opened by the operator, the same receiver is reached; a call without a policy is not checked.
    const auto opened = std::make_shared<const hc::DestinationPolicy>("127.0.0.0/8");
    EXPECT_EQ(hc::send(post_to("127.0.0.1", opened)).status, 200);
    EXPECT_EQ(hc::send(post_to("127.0.0.1", nullptr)).status, 200);
    // A refused call after an allowed one to the same address does not reuse its connection.
    EXPECT_THROW((void)hc::send(post_to("127.0.0.1", closed)), hc::DestinationRefused);
    EXPECT_EQ(received_.load(), 2);
}

}  // namespace destination_policy_test
