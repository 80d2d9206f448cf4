// The streamed outbound call: the head before the body, the body in bounded pieces at
// the reader's pace, failures of the transfer as errors, and the transfer ended when the
// reader leaves.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "vesk_core/http_client/http_stream.hpp"

#include "fakes/loopback_server.hpp"

namespace http_stream_test {

using namespace std::chrono_literals;
namespace hc = vesk_core::http_client;

class StreamServer : public ::testing::Test {
protected:
    void SetUp() override {
        // The body is held back until the test lets it go.
        server_.Get("/gated", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Drive", "yes");
            res.set_content_provider(6, "text/plain", [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                gate_.wait_for(5s);
                return sink.write("abcdef", 6);
            });
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content(R"({"error":{"code":404,"message":"File not found: x."}})", "application/json");
        });
        // Endless unless the reader leaves; counts what the socket took.
        server_.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(std::size_t{1} << 40, "application/octet-stream",
                                     [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         const std::string chunk(256 * 1024, 'e');
                                         if (!sink.write(chunk.data(), chunk.size())) {
                                             reader_left_.store(true);
                                             return false;
                                         }
                                         sent_ += chunk.size();
                                         return true;
                                     });
        });
        // Ends the connection after 1000 of its announced 5000 bytes.
        server_.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(5000, "application/octet-stream",
                                     [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset >= 1000) return false;
                                         return sink.write(std::string(1000, 't').data(), 1000);
                                     });
        });
        // Sends a little, then stalls.
        server_.Get("/stalls", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(5000, "application/octet-stream",
                                     [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset > 0) std::this_thread::sleep_for(3s);
                                         return sink.write("s", 1);
                                     });
        });
        server_.set_keep_alive_max_count(1);
        port_ = vesk_test::serve_on_loopback(server_, thread_, "the test server");
    }
    void TearDown() override {
        release_.set_value();
        vesk_test::stop_loopback(server_, thread_);
    }
    hc::HttpRequest request(const std::string& path) const {
        hc::HttpRequest out;
        out.url = "http://127.0.0.1:" + std::to_string(port_) + path;
        return out;
    }

    std::promise<void> release_;
    std::shared_future<void> gate_ = release_.get_future().share();
    std::atomic<std::size_t> sent_{0};
    std::atomic<bool> reader_left_{false};
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace http_stream_test

using http_stream_test::StreamServer;
using namespace std::chrono_literals;
namespace hc = vesk_core::http_client;

TEST_F(StreamServer, StatusAndHeadersArriveBeforeTheBody) {
    auto stream = hc::open_stream(request("/gated"));  // returns while the body is held back
    EXPECT_EQ(stream.status(), 200);
    EXPECT_EQ(stream.header("x-drive"), "yes");
    EXPECT_EQ(stream.content_length(), 6u);
    release_.set_value();
    release_ = {};  // TearDown's release goes to a fresh promise
    EXPECT_EQ(stream.read_all(100), "abcdef");
    EXPECT_TRUE(stream.next().empty());

    auto missing = hc::open_stream(request("/missing"));
    EXPECT_FALSE(missing.ok());
    const auto answer = missing.into_response(1 << 20);
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.json()["error"]["code"], 404);
}

TEST_F(StreamServer, TheReadersPaceBoundsWhatIsFetchedAndLeavingEndsTheTransfer) {
    {
        auto stream = hc::open_stream(request("/endless"));
        std::size_t read = 0;
        while (read < (8u << 20)) {
            const auto piece = stream.next();
            ASSERT_FALSE(piece.empty());
            EXPECT_LE(piece.size(), hc::HttpStream::kBatchBytes);
            read += piece.size();
        }
        std::this_thread::sleep_for(300ms);  // the reader stops taking pieces
        // The sender is held by TCP: what it got rid of is what we read, one batch and
        // the sockets' buffers.
        EXPECT_LT(sent_.load(), read + (48u << 20));
    }
    // The stream is gone: its connection closed, the sender notices.
    for (int i = 0; i < 100 && !reader_left_.load(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(reader_left_.load());
}

TEST_F(StreamServer, AFailedTransferIsAnErrorNotAnEnd) {
    auto truncated = hc::open_stream(request("/truncated"));
    EXPECT_EQ(truncated.content_length(), 5000u);
    EXPECT_THROW(truncated.read_all(1 << 20), hc::HttpClientError);

    auto stalls = request("/stalls");
    stalls.low_speed_bytes = 100;
    stalls.low_speed_time = 1s;
    auto stalled = hc::open_stream(stalls);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(stalled.read_all(1 << 20), hc::HttpClientError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2900ms);  // cut by the low-speed limit, not the end

    auto endless = hc::open_stream(request("/endless"));
    EXPECT_THROW(endless.read_all(1 << 20), hc::HttpClientError);  // over the limit

    auto other_protocol = request("/gated");
    other_protocol.url = "file:///etc/passwd";
    EXPECT_THROW(hc::open_stream(other_protocol), hc::HttpClientError);
}
