// Streams of a known length: framed by Content-Length, held back by the client's pace,
// ended when the client leaves or the producer breaks its promise; and header values
// that would split the head, refused where they are set.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app_fixture.hpp"
#include "support/raw_connection.hpp"
#include "vesk_core/exception.hpp"

namespace sized_stream_test {

using namespace std::chrono_literals;
using vesk_core::http::Request;
using vesk_core::http::Response;
using vesk_core::http::StreamWriter;

class SizedStreamTest : public vesk_test::ServedApp {
protected:
    // A sized stream of `announced` bytes whose producer writes `written` bytes of 'x'.
    void add_sized(const std::string& path, std::uint64_t announced, std::size_t written) {
        app().add_endpoint("GET", path, [announced, written](Request&) {
            return Response::sized_stream("application/pdf", announced, [written](const StreamWriter& write) {
                for (std::size_t sent = 0; sent < written; sent += 3) {
                    if (!write(std::string(std::min<std::size_t>(3, written - sent), 'x'))) return;
                }
            });
        });
    }
    std::string get(const std::string& path, const std::string& extra = {}) {
        vesk_test::RawConnection connection(port_);
        connection.send("GET " + path + " HTTP/1.1\r\nHost: t\r\n" + extra + "\r\n");
        return connection.read_until_closed(2000ms);
    }
};

}  // namespace sized_stream_test

using sized_stream_test::SizedStreamTest;
using namespace std::chrono_literals;
using vesk_core::http::Request;
using vesk_core::http::Response;
using vesk_core::http::StreamWriter;

TEST_F(SizedStreamTest, KnownLengthGoesOutUnchunkedAndKeepsTheConnection) {
    add_sized("/ten", 10, 10);
    vesk_test::RawConnection connection(port_);
    // Two requests in one write: the second is only answered if the first was framed exactly.
    connection.send("GET /ten HTTP/1.1\r\nHost: t\r\n\r\nGET /ten HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    const std::string answers = connection.read_until_closed(2000ms);
    EXPECT_EQ(vesk_test::status_codes(answers), (std::vector<int>{200, 200}));
    EXPECT_NE(answers.find("Content-Length: 10\r\n"), std::string::npos);
    EXPECT_EQ(answers.find("Transfer-Encoding"), std::string::npos);
    EXPECT_NE(answers.find("\r\n\r\nxxxxxxxxxxHTTP/1.1 200"), std::string::npos);

    // HEAD announces the length a GET would send, and sends nothing of it.
    vesk_test::RawConnection head(port_);
    head.send("HEAD /ten HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    const std::string head_answer = head.read_until_closed(2000ms);
    EXPECT_NE(head_answer.find("Content-Length: 10\r\n"), std::string::npos);
    EXPECT_EQ(head_answer.substr(head_answer.size() - 4), "\r\n\r\n");
}

TEST_F(SizedStreamTest, AProducerThatBreaksItsLengthEndsTheConnectionNeverTheFraming) {
    add_sized("/short", 10, 4);
    add_sized("/long", 4, 10);
    const std::string short_answer = get("/short");  // keep-alive asked: only a close can end it
    EXPECT_NE(short_answer.find("Content-Length: 10\r\n"), std::string::npos);
    EXPECT_EQ(short_answer.substr(short_answer.find("\r\n\r\n") + 4), "xxxx");

    const std::string long_answer = get("/long");
    EXPECT_NE(long_answer.find("Content-Length: 4\r\n"), std::string::npos);
    EXPECT_EQ(long_answer.substr(long_answer.find("\r\n\r\n") + 4), "xxxx");  // cut at the length
}

TEST_F(SizedStreamTest, TheClientsPaceHoldsTheProducerAndItsDepartureStopsIt) {
    std::atomic<std::uint64_t> produced{0};
    std::promise<bool> stopped;
    app().add_endpoint("GET", "/huge", [&](Request&) {
        return Response::sized_stream("application/octet-stream", std::uint64_t{1} << 40, [&](const StreamWriter& write) {
            const std::string chunk(1 << 20, 'h');
            while (write(chunk)) produced += chunk.size();
            stopped.set_value(true);
        });
    });
    vesk_test::RawConnection connection(port_);
    connection.send("GET /huge HTTP/1.1\r\nHost: t\r\n\r\n");
    connection.read_until("Content-Length: 1099511627776\r\n", 2000ms);
    std::this_thread::sleep_for(300ms);  // the client reads nothing more
    // Only what the two sockets' buffers take can have been produced.
    EXPECT_LT(produced.load(), std::uint64_t{64} << 20);
    { auto leaving = std::move(connection); }  // the client hangs up
    auto done = stopped.get_future();
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(done.get());
}

TEST(ResponseHeaders, ValuesThatWouldSplitTheHeadAreRefusedWhereTheyAreSet) {
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"Content-Disposition", "attachment; filename=\"a\r\nSet-Cookie: s=1\""},
        {"X-Name", "a\nb"},
        {"X-Name", std::string("a\0b", 3)},
        {"X-Name", "bell\x07"},
        {"Bad Name", "v"},
        {"Bad:Name", "v"},
        {"", "v"},
    };
    for (const auto& [name, value] : refused) {
        Response response = Response::plain("x");
        EXPECT_THROW(response.set_header(name, value), vesk_core::ValueError) << name;
        EXPECT_THROW(response.add_header(name, value), vesk_core::ValueError) << name;
        EXPECT_FALSE(response.header(name)) << name;
    }
    EXPECT_THROW(Response::plain("x").set_content_type("text/plain\r\nX: 1"), vesk_core::ValueError);
    EXPECT_THROW(Response::streamed("text/plain\nX: 1", [](const StreamWriter&) {}), vesk_core::ValueError);

    Response fine = Response::plain("x");
    fine.set_header("Content-Disposition", "attachment; filename=\"caf\xC3\xA9\tx.pdf\"");  // tab and UTF-8 stand
    EXPECT_TRUE(fine.header("content-disposition"));
}
