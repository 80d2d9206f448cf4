#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <thread>

#include "vesk_core/exception.hpp"
#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/http_client/http_stream.hpp"
#include "vesk_core/log/log.hpp"

#include "fakes/loopback_server.hpp"
#include "support/descriptors_taken.hpp"
#include "support/log_capture.hpp"

namespace hc = vesk_core::http_client;

namespace descriptor_limit_test {

using vesk_test::DescriptorsTaken;

class AtTheDescriptorLimit : public ::testing::Test {
protected:
    void SetUp() override {
        server_.set_keep_alive_timeout(1);  // stop() waits out the kept connection
        server_.Get("/plain", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
        port_ = vesk_test::serve_on_loopback(server_, thread_, "the peer");
    }
    void TearDown() override { vesk_test::stop_loopback(server_, thread_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/plain"; }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// Sent calls and streams alike: a new connection the process has no descriptor for is
// the server's own, passing state (503, try again), said once in the log, and the calls
// go through again once descriptors are free.
TEST_F(AtTheDescriptorLimit, ACallThatCannotOpenAConnectionIs503NamingTheLimitUntilDescriptorsAreFree) {
    ASSERT_EQ(hc::send({.url = url()}).status, 200);
    const vesk_test::LogCapture log({vesk_core::log::get("vesk_core.threading")});
    {
        const DescriptorsTaken taken;
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            try {
                if (i % 2 == 0) {
                    hc::send({.url = url(), .fresh_connection = true});
                } else {
                    hc::open_stream({.url = url()});
                }
                ADD_FAILURE() << "a call went through without a descriptor";
            } catch (const vesk_core::ServerBusy& busy) {
                EXPECT_EQ(busy.status_code(), 503);
                EXPECT_EQ(busy.retry_after_seconds(), 1u);
                // The wait is the one Retry-After gives, and the limit to raise is named.
                const std::string text = busy.what();
                EXPECT_NE(text.find("open-file limit (512 descriptors)"), std::string::npos) << text;
                EXPECT_NE(text.find("try again in 1 s."), std::string::npos) << text;
                EXPECT_NE(text.find("raise the process's open-file limit (ulimit -n"), std::string::npos) << text;
            }
        }
    }
    const std::string text = log.text();
    std::size_t warnings = 0;
    for (auto at = text.find("open-file limit"); at != std::string::npos; at = text.find("open-file limit", at + 1)) {
        ++warnings;
    }
    EXPECT_GE(warnings, 1u);
    EXPECT_LE(warnings, 2u) << "six refusals within a second or two are said once a second:\n" << text;
    EXPECT_EQ(hc::send({.url = url(), .fresh_connection = true}).status, 200);
    EXPECT_EQ(hc::open_stream({.url = url()}).status(), 200);
}

}  // namespace descriptor_limit_test
