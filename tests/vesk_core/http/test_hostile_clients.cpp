// Clients that are slow, idle, greedy or out to confuse the framing, over raw sockets:
// the server must keep answering everyone else, read every request one way only, and
// never take the bytes after a refused request as a request of their own.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "support/raw_connection.hpp"
#include "vesk_core/http/json_body.hpp"

namespace {

using namespace std::chrono_literals;
using vesk_core::http::Request;
using vesk_core::http::Response;
using vesk_test::RawConnection;
using vesk_test::status_codes;

// Runs a server with tight limits and four endpoints. Tests write raw bytes to port_ and judge the
// raw answer; /smuggled counts its calls, so a request hidden behind a refused one leaves a trace
// even if its answer is lost.
class HostileClientTest : public vesk_test::ServedApp {
protected:
    // Each test starts with the small settings; one that needs others changes a copy and calls
    // serve again before it opens its connections.
    void SetUp() override { serve(small_settings()); }

    // Replaces both size limits whatever the caller set and keeps the other settings. The
    // endpoints are added after the restart on every call, so a test that serves again has them
    // too.
    void serve(vesk_core::http::ServerSettings settings) {
        // Large enough for the JSON bodies below (263 bytes at most), so those are refused for the
        // memory they would take and not for their length.
        settings.max_body_bytes = 1024;
        settings.max_json_bytes = 4096;
        restart(settings);
        app().add_endpoint("GET", "/ping", [](Request&) { return Response::plain("pong"); });
        app().add_endpoint("POST", "/echo", [](Request& request) {
            return Response::plain(request.body(), 200, "application/octet-stream");
        });
        // Reads the limits from the running app when the request comes, so the 4096 bytes set
        // above are the budget in force.
        app().add_endpoint("POST", "/json", [this](Request& request) {
            return Response::json({{"parsed", vesk_core::http::parse_json_body(request, app().settings().json_limits())}});
        });
        app().add_endpoint("GET", "/smuggled", [this](Request&) {
            ++smuggled_;
            return Response::plain("smuggled");
        });
    }

    // A fresh client's GET /ping, timed.
    std::chrono::milliseconds fresh_ping(std::string* answer = nullptr) const {
        // The clock starts before the connection is opened, so time spent waiting to be accepted
        // counts as well as the answer.
        const auto started = std::chrono::steady_clock::now();
        RawConnection fresh(port_);
        // Connection: close makes the server end the connection, which is what read_until_closed
        // waits for; on a kept-alive connection the time would include the idle wait.
        fresh.send("GET /ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const auto reply = fresh.read_until_closed(5s);
        if (answer) *answer = reply;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    }

    // Atomic because handlers run on the server's threads while the test reads it from its own.
    std::atomic<int> smuggled_{0};
};

TEST_F(HostileClientTest, SmugglingShapesAreRefusedAndTheConnectionClosed) {
    // Sent straight after every refused request. A server that read on would answer it, giving a
    // second status and raising the counter.
    const std::string next = "GET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
    struct Case {
        std::string name, request;
        int status;
    };
    // Header names are compared without regard to case, and repeating x-vesk-integration is
    // refused even when both values are the same. An unsupported coding or method gets 501, broken
    // framing 400. In the last case the chunk size 800 is hexadecimal, 2048 bytes, twice the body
    // limit.
    const std::vector<Case> cases = {
        {"length-and-chunked", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"two-lengths", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: 44\r\n\r\n", 400},
        {"length-list", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 0, 0\r\n\r\n", 400},
        {"length-sign", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: +0\r\n\r\n", 400},
        {"length-text", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n", 400},
        {"gzip-chunked", "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501},
        {"chunked-not-last", "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, identity\r\n\r\n", 400},
        {"bare-lf", "GET /ping HTTP/1.1\nHost: x\n\n", 400},
        // "post" is no method of ours: a reader that folds case would run /echo.
        {"lower-case-method", "post /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 501},
        {"size-with-trailing-blank", "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0 \r\n\r\n", 400},
        // Credentials and origins come once: two readers must not see two callers.
        {"two-authorization", "GET /smuggled HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer a\r\nauthorization: Bearer b\r\n\r\n", 400},
        {"two-origins", "GET /smuggled HTTP/1.1\r\nHost: x\r\nOrigin: http://evil.example\r\nOrigin: http://localhost\r\n\r\n", 400},
        {"two-api-keys", "GET /smuggled HTTP/1.1\r\nHost: x\r\nX-Api-Key: a\r\nX-API-KEY: b\r\n\r\n", 400},
        {"two-integrations", "GET /smuggled HTTP/1.1\r\nHost: x\r\nx-vesk-integration: a\r\nX-Vesk-Integration: a\r\n\r\n", 400},
        {"folded", "GET /ping HTTP/1.1\r\nHost: x\r\nX-A: 1\r\n Transfer-Encoding: chunked\r\n\r\n", 400},
        // The body is read whole, yet cannot be a form: refused, and closed all the same.
        {"malformed-form", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                           "Content-Length: 10\r\n\r\n--b\r\nbroken", 400},
        // Over the limit while chunked: answered before the rest is read.
        {"chunked-too-large", "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n800\r\n" +
                                  std::string(2048, 'a') + "\r\n0\r\n\r\n", 413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(port_);
        ASSERT_TRUE(connection.send(c.request + next));
        const auto reply = connection.read_until_closed(4s);
        // status_codes lists every status found in the reply, so a vector of one also proves that
        // nothing after the refused request was answered.
        EXPECT_EQ(status_codes(reply), std::vector<int>{c.status}) << reply;
        EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
        EXPECT_NE(reply.find("{\"detail\":"), std::string::npos) << reply;
    }
    // Several cases ask for /smuggled themselves, so zero also shows that a refusal comes before
    // the handler.
    EXPECT_EQ(smuggled_.load(), 0);
}

// A head that will never show a CRLF line end is refused when its first line ends, not
// at the head time-out.
TEST_F(HostileClientTest, BareLineEndsAreRefusedAtOnce) {
    // Bare LF throughout, a lone CR inside a header line, and a bare LF in place of the closing
    // blank line. The second head has no end at all, so the server cannot wait for the whole head
    // before it refuses.
    for (const std::string head : {"GET /ping HTTP/1.1\nHost: x\n\n", "GET /ping HTTP/1.1\r\nHost: x\rX: 1\r\n",
                                   "GET /ping HTTP/1.1\r\nHost: x\r\n\n"}) {
        SCOPED_TRACE(head);
        RawConnection connection(port_);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(connection.send(head));
        const auto reply = connection.read_until_closed(4s);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
        EXPECT_EQ(status_codes(reply), std::vector<int>{400}) << reply;
        EXPECT_NE(reply.find("Request lines must end with CRLF."), std::string::npos) << reply;
    }
}

// Past the memory budget a body is refused 413 as it is parsed, nested past the depth 400,
// each naming the setting, and the connection serves on.
TEST_F(HostileClientTest, JsonBodyPastALimitIsRefusedNamingItAndTheConnectionLives) {
    // 131 numbers at 32 bytes each come to 4192, past the 4096 allowed, from a text of only 263
    // bytes.
    std::string wide = "[0";  // 130 commas: their values alone pass 4096 bytes
    for (int i = 0; i < 130; ++i) wide += ",0";
    wide += "]";
    // 4 commas, 105 arrays: the parse itself stops where they pass the budget.
    std::string nested = "[";
    // Five groups of 21 arrays inside the root reach depth 22, well under 64, so the memory budget
    // is what refuses them and not the depth.
    for (int i = 0; i < 5; ++i) nested += (i ? "," : "") + std::string(21, '[') + std::string(21, ']');
    nested += "]";
    const std::string too_large = R"({"detail":"JSON body would take more than 4096 bytes of memory once parsed, the limit set by )"
                                  R"(VESK_MAX_JSON_BYTES. Raise VESK_MAX_JSON_BYTES to serve it."})";
    struct Case {
        std::string body;
        int status;
        std::string answer;
    };
    // The last body opens 65 arrays, one more than the 64 levels allowed, and gets 400 where the
    // others get 413.
    const Case cases[] = {
        {wide, 413, too_large},
        {nested, 413, too_large},
        {std::string(65, '[') + std::string(65, ']'), 400,
         R"({"detail":"JSON body is nested deeper than 64 levels, the most VESK_MAX_JSON_DEPTH allows."})"},
    };
    for (const auto& [body, status, answer] : cases) {
        SCOPED_TRACE(body.substr(0, 40));
        RawConnection connection(port_);
        // The ping follows the body in the same write. Here the length is certain, so the server
        // knows where the next request starts and can keep the connection, unlike in the smuggling
        // cases.
        ASSERT_TRUE(connection.send("POST /json HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body +
                                    "GET /ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        const auto reply = connection.read_until_closed(4s);
        EXPECT_EQ(status_codes(reply), (std::vector<int>{status, 200})) << reply;
        EXPECT_NE(reply.find(answer), std::string::npos) << reply;
        EXPECT_NE(reply.find("pong"), std::string::npos) << reply;
    }
}

TEST_F(HostileClientTest, PipelinedRequestsAreAllAnsweredInOrder) {
    std::string burst;
    for (int i = 0; i < 4; ++i) {
        const std::string body = "request-" + std::to_string(i);
        // Only the last request asks for the close, so the first three must be answered on a
        // connection that stays open.
        burst += "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                 (i == 3 ? "Connection: close\r\n" : "") + "\r\n" + body;
    }
    RawConnection connection(port_);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(connection.send(burst));
    const auto reply = connection.read_until_closed(4s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(status_codes(reply), (std::vector<int>{200, 200, 200, 200})) << reply;
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        // Each search starts where the previous answer was found, so an answer that came too early
        // is not found and the test fails.
        const auto found = reply.find("request-" + std::to_string(i), at);
        ASSERT_NE(found, std::string::npos) << "answer " << i << " missing or out of order: " << reply;
        at = found;
    }
}

// The worker that answered waits for the connection's next request; one that arrives
// in pieces meanwhile is read on from where the worker left it.
TEST_F(HostileClientTest, ANextRequestArrivingInPiecesWhileTheWorkerWaitsIsReadWhole) {
    auto settings = small_settings();
    // 50 ms. The pause below lasts 150 ms, so the second piece arrives after the worker's wait has
    // run out and the half-read head has to survive that.
    settings.next_request_wait_microseconds = 50'000;
    serve(settings);
    RawConnection connection(port_);
    ASSERT_TRUE(connection.send("GET /ping HTTP/1.1\r\nHost: x\r\n\r\n"));
    // Taking the first answer off the connection before sending on means the next request begins
    // while the server waits, and the final check sees one status only.
    ASSERT_NE(connection.read_until("pong").find("pong"), std::string::npos);
    // Cut in the middle of a header name, so the server must join Content- and Length: 5 before it
    // can know the body's size.
    ASSERT_TRUE(connection.send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-"));
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(connection.send("Length: 5\r\nConnection: close\r\n\r\nhello"));
    const auto reply = connection.read_until_closed(3s);
    EXPECT_EQ(status_codes(reply), std::vector<int>{200}) << reply;
    EXPECT_NE(reply.find("hello"), std::string::npos) << reply;
}

TEST_F(HostileClientTest, RangeHeadersChangeNothing) {
    // 401 ranges that each cover the whole body; a server that honoured them could send the ten
    // bytes 401 times over.
    std::string ranges = "bytes=0-";
    for (int i = 0; i < 400; ++i) ranges += ",0-";
    RawConnection connection(port_);
    connection.send("POST /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\nRange: " + ranges +
                    "\r\nContent-Length: 10\r\n\r\n0123456789");
    const auto reply = connection.read_until_closed();
    EXPECT_EQ(status_codes(reply), std::vector<int>{200}) << reply;
    // The full length together with status 200, not 206, shows the header had no effect.
    EXPECT_NE(reply.find("Content-Length: 10\r\n"), std::string::npos) << reply;
    EXPECT_EQ(reply.substr(reply.size() - 10), "0123456789");
    EXPECT_EQ(reply.find("multipart/byteranges"), std::string::npos);
}

TEST_F(HostileClientTest, TrailersAreReadAndIgnoredAndTheConnectionLives) {
    RawConnection connection(port_);
    // One chunk of 4 bytes, the closing zero chunk, then a trailer field and its blank line. The
    // ping is understood only if the server stops exactly there; otherwise the trailer would be
    // read as the start of the next request.
    connection.send("POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "4\r\nbody\r\n0\r\nX-Checksum: abc\r\n\r\n"
                    "GET /ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const auto reply = connection.read_until_closed();
    EXPECT_EQ(status_codes(reply), (std::vector<int>{200, 200})) << reply;
    EXPECT_NE(reply.find("body"), std::string::npos);
    EXPECT_NE(reply.find("pong"), std::string::npos);
}

TEST_F(HostileClientTest, HeadLimitsAre431BeforeTheHandler) {
    std::string many = "GET /smuggled HTTP/1.1\r\nHost: x\r\n";
    // About 189 kB of header lines in all.
    for (int i = 0; i < 20000; ++i) many += "X: " + std::to_string(i) + "\r\n";
    many += "\r\n";
    RawConnection connection(port_);
    // The result is not checked: the server may refuse and close while this is still being
    // written.
    connection.send(many);
    const auto reply = connection.read_until_closed(5s);
    EXPECT_EQ(status_codes(reply), std::vector<int>{431}) << reply.substr(0, 200);
    EXPECT_EQ(smuggled_.load(), 0);

    std::string count = "GET /smuggled HTTP/1.1\r\nHost: x\r\n";
    // With Host this makes 102 fields in roughly 1 kB, so here it is the number of fields that is
    // refused, not their size.
    for (int i = 0; i < 101; ++i) count += "X-" + std::to_string(i) + ": v\r\n";
    RawConnection second(port_);
    second.send(count + "\r\n");
    EXPECT_EQ(status_codes(second.read_until_closed()), std::vector<int>{431});
}

TEST_F(HostileClientTest, ContinueIsSentBeforeTheBodyIsWanted) {
    RawConnection connection(port_);
    // Sends the head alone. A server that waited for the five bytes before answering would leave
    // both sides waiting.
    connection.send("POST /echo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
    const auto interim = connection.read_until("\r\n\r\n", 2s);
    // An exact match: nothing but the interim answer may arrive before the body is sent. As it is
    // already taken off the connection, the later check sees only the 200.
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    connection.send("hello");
    const auto reply = connection.read_until("hello", 2s);
    EXPECT_EQ(status_codes(reply), std::vector<int>{200}) << reply;
}

// Thousands of connections that send nothing, and hundreds that trickle a head, hold no
// worker: a fresh request is answered at once.
TEST_F(HostileClientTest, IdleAndTricklingConnectionsDoNotDelayOthers) {
    std::vector<RawConnection> idle;
    idle.reserve(3000);
    // The server runs in the test's own process, so each connection takes a descriptor at both
    // ends: with the 300 trickling ones about 6600 in all, which the open-file limit must allow.
    for (int i = 0; i < 3000; ++i) {
        idle.emplace_back(port_);
        ASSERT_TRUE(idle.back().open()) << "connection " << i;
    }
    std::vector<RawConnection> trickling;
    for (int i = 0; i < 300; ++i) {
        trickling.emplace_back(port_);
        // The last header line is left open, so the head stays unfinished however many bytes
        // follow.
        trickling.back().send("GET /ping HTTP/1.1\r\nHost: x\r\nX-Slow: ");
    }
    for (int round = 0; round < 3; ++round) {
        // One more byte on each connection just before the ping, so the server has 300 heads to
        // read on while it is timed.
        for (auto& connection : trickling) connection.send("a");
        std::string answer;
        EXPECT_LT(fresh_ping(&answer), 1000ms);
        EXPECT_EQ(status_codes(answer), std::vector<int>{200}) << answer;
    }
}

TEST_F(HostileClientTest, DeadlinesCloseSlowHeadsAndIdleConnections) {
    auto settings = small_settings();
    // Both times are cut to one second; the 2500 ms bounds below leave room for a slow machine.
    settings.head_timeout_seconds = 1;
    settings.keep_alive_seconds = 1;
    serve(settings);

    // A head that trickles in: closed once its deadline passes, however steady the trickle.
    RawConnection slow(port_);
    slow.send("GET /ping HTTP/1.1\r\n");
    const auto started = std::chrono::steady_clock::now();
    bool closed = false;
    // Sends a complete header line about every 200 ms, so the connection is never idle for long
    // and only a deadline for the whole head can end it. At that pace about five lines fit into
    // the second, far from the field limit. The 4 s stop the loop if no close comes.
    while (!closed && std::chrono::steady_clock::now() - started < 4s) {
        slow.send("X: y\r\n");
        closed = slow.closed_within(200ms);
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);

    // An idle kept-alive connection closes after its keep-alive time.
    RawConnection kept(port_);
    kept.send("GET /ping HTTP/1.1\r\nHost: x\r\n\r\n");
    // The answer is read first, so what follows measures an idle connection and not a pending
    // request.
    EXPECT_EQ(status_codes(kept.read_until("pong")), std::vector<int>{200});
    EXPECT_TRUE(kept.closed_within(2500ms));
}

TEST_F(HostileClientTest, ConnectionsPastTheCapAreRefusedAtOnce) {
    auto settings = small_settings();
    settings.max_connections = 4;
    serve(settings);
    std::vector<RawConnection> held;
    for (int i = 0; i < 4; ++i) held.emplace_back(port_);
    // The server counts a connection once it has accepted it.
    std::this_thread::sleep_for(200ms);
    // Sends nothing: the refusal comes on connecting, without a request to answer.
    RawConnection refused(port_);
    const auto reply = refused.read_until_closed(2s);
    EXPECT_EQ(status_codes(reply), std::vector<int>{503}) << reply;
    EXPECT_NE(reply.find("\r\nRetry-After: 1\r\n"), std::string::npos) << reply;
    EXPECT_NE(reply.find(R"({"detail":"The server has as many open connections as VESK_HTTP_MAX_CONNECTIONS allows (4); )"
                         R"(try again in 1 s, or raise VESK_HTTP_MAX_CONNECTIONS."})"),
              std::string::npos)
        << reply;

    // Dropping one connection leaves three of four places taken. The pause gives the server time
    // to notice the close; without it the ping could still be counted as a fifth and be refused.
    held.pop_back();
    std::this_thread::sleep_for(300ms);
    std::string answer;
    fresh_ping(&answer);
    EXPECT_EQ(status_codes(answer), std::vector<int>{200}) << answer;
}

// A client that does not read its (large) answer leaves the rest of the write to the I/O
// thread: the only worker is free for the next request.
TEST_F(HostileClientTest, SlowReaderHoldsNoWorker) {
    auto settings = small_settings();
    // With a single worker, a blocked write would hold up the ping below, where a second worker
    // would hide it.
    settings.threads = 1;
    serve(settings);
    // 16 << 20 is 16 MiB. The write stays unfinished only while the body is larger than what the
    // socket buffers take, so a small body would prove nothing.
    app().add_endpoint("GET", "/big", [](Request&) { return Response::plain(std::string(16 << 20, 'b')); });
    RawConnection reader(port_);
    reader.send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
    // Lets the handler run and the write stall before the ping is sent.
    std::this_thread::sleep_for(300ms);
    std::string answer;
    EXPECT_LT(fresh_ping(&answer), 1000ms);
    EXPECT_EQ(status_codes(answer), std::vector<int>{200}) << answer;
}

TEST_F(HostileClientTest, StopFinishesTheRequestInFlight) {
    std::promise<void> entered;
    // The promise can be fulfilled once only, so this endpoint is good for a single request; a
    // second would throw in set_value. It is captured by reference and must outlive the handler.
    app().add_endpoint("GET", "/slow", [&entered](Request&) {
        entered.set_value();
        std::this_thread::sleep_for(300ms);
        return Response::plain("finished");
    });
    RawConnection connection(port_);
    connection.send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
    // Waits until the handler is running, so that stop meets a request in flight and not one still
    // unread. The ASSERT stands before the thread is started, since returning with a joinable
    // thread would end the process.
    ASSERT_EQ(entered.get_future().wait_for(5s), std::future_status::ready);
    // On a thread of its own, so the test can read the answer while stop is still waiting for the
    // handler.
    std::thread stopper([this] { app().stop(); });
    const auto reply = connection.read_until_closed(5s);
    stopper.join();
    EXPECT_EQ(status_codes(reply), std::vector<int>{200}) << reply;
    EXPECT_NE(reply.find("finished"), std::string::npos);
    // The client did not ask for this; HTTP/1.1 keeps connections open by default, so the header
    // comes from the server stopping.
    EXPECT_NE(reply.find("Connection: close"), std::string::npos);
}

}  // namespace
