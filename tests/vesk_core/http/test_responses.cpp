// What endpoints answer: JSON, redirects, streams, and background tasks after the answer.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app_fixture.hpp"
#include "vesk_core/exception.hpp"

namespace {

using namespace std::chrono_literals;
using vesk_core::Json;
using vesk_core::http::Request;
using vesk_core::http::Response;
using vesk_core::http::StreamWriter;

class ResponseTest : public vesk_test::ServedApp {};

TEST_F(ResponseTest, JsonPlainAndRedirectReachTheClientAsMade) {
    app().add_endpoint("GET", "/json", [](Request&) {
        // Text from outside that is not UTF-8 must not break the answer.
        return Response::json({{"name", "caf\xC3\xA9"}, {"bad", std::string("a\xFF" "b")}}, 201);
    });
    app().add_endpoint("GET", "/plain", [](Request&) {
        auto response = Response::plain("id,name\n1,x\n", 200, "text/csv");
        response.set_header("X-Trace", "1").set_header("x-trace", "2").add_header("Set-Cookie", "a=1");
        return response;
    });
    app().add_endpoint("GET", "/go", [](Request&) { return Response::redirect("https://example.com/after?x=1"); });
    app().add_endpoint("GET", "/go-302", [](Request&) { return Response::redirect("/elsewhere", 302); });

    auto cli = client();
    auto res = cli.Get("/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 201);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    const auto body = Json::parse(res->body);
    EXPECT_EQ(body["name"], "caf\xC3\xA9");
    EXPECT_EQ(body["bad"], "a\xEF\xBF\xBD" "b");  // replacement character

    res = cli.Get("/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "id,name\n1,x\n");
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/csv");
    EXPECT_EQ(res->get_header_value_count("X-Trace"), 1u);
    EXPECT_EQ(res->get_header_value("X-Trace"), "2");

    res = cli.Get("/go");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 307);
    EXPECT_EQ(res->get_header_value("Location"), "https://example.com/after?x=1");
    res = cli.Get("/go-302");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 302);
    EXPECT_EQ(res->get_header_value("Location"), "/elsewhere");

    EXPECT_EQ(Response::redirect("/x").kind(), Response::Kind::Redirect);
    EXPECT_THROW(Response::redirect("/x\r\nSet-Cookie: a=1"), vesk_core::ValueError);
}

TEST_F(ResponseTest, StreamedChunksReachTheClientWhileProduced) {
    std::promise<void> first_seen;
    auto first_seen_future = first_seen.get_future().share();
    app().add_endpoint("GET", "/events", [first_seen_future](Request&) {
        return Response::streamed("text/event-stream", [first_seen_future](const StreamWriter& write) {
            write("data: one\n\n");
            // The second event is only produced once the client has the first: the
            // stream is not buffered until the end.
            if (first_seen_future.wait_for(5s) != std::future_status::ready) return;
            write("");  // empty chunks are skipped, not taken for the end
            write("data: two\n\n");
        });
    });
    std::string received;
    bool signalled = false;
    auto res = client().Get("/events", [&](const char* data, std::size_t length) {
        received.append(data, length);
        if (!signalled && received.find("data: one") != std::string::npos) {
            signalled = true;
            first_seen.set_value();
        }
        return true;
    });
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/event-stream");
    EXPECT_EQ(received, "data: one\n\ndata: two\n\n");
}

TEST_F(ResponseTest, StreamThatFailsOrLosesItsClientEndsCleanly) {
    std::promise<bool> writer_saw_gone;
    app().add_endpoint("GET", "/fails", [](Request&) {
        return Response::streamed("application/octet-stream", [](const StreamWriter& write) {
            write("partial");
            throw std::runtime_error("disk read failed");
        });
    });
    app().add_endpoint("GET", "/endless", [&writer_saw_gone](Request&) {
        return Response::streamed("application/octet-stream", [&writer_saw_gone](const StreamWriter& write) {
            const std::string chunk(16 * 1024, 'z');
            for (int i = 0; i < 100000; ++i) {
                if (!write(chunk)) {
                    writer_saw_gone.set_value(true);
                    return;
                }
            }
            writer_saw_gone.set_value(false);
        });
    });
    auto cli = client();
    auto res = cli.Get("/fails");
    EXPECT_FALSE(res && res->status == 200 && res->body == "partial") << "a failed stream must not look complete";

    // The client reads a little, then hangs up; the writer learns it, the server lives on.
    std::size_t got = 0;
    auto gone = cli.Get("/endless", [&](const char*, std::size_t length) {
        got += length;
        return got < 64 * 1024;
    });
    EXPECT_FALSE(gone);
    auto saw = writer_saw_gone.get_future();
    ASSERT_EQ(saw.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(saw.get());

    app().add_endpoint("GET", "/alive", [](Request&) { return Response::plain("yes"); });
    auto alive = client().Get("/alive");
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive->body, "yes");
}

TEST_F(ResponseTest, BackgroundTasksRunAfterTheResponseOffTheConnectionThread) {
    std::promise<void> client_has_answer;
    auto client_has_answer_future = client_has_answer.get_future().share();
    std::promise<std::vector<std::string>> finished;
    auto order = std::make_shared<std::vector<std::string>>();
    std::atomic<std::thread::id> handler_thread;
    std::atomic<std::thread::id> task_thread;

    app().add_endpoint("POST", "/count", [&](Request& request) {
        handler_thread = std::this_thread::get_id();
        request.background_tasks().add_task([client_has_answer_future, order, &task_thread] {
            task_thread = std::this_thread::get_id();
            // Holds its thread until the client has the answer: if tasks ran before the
            // answer was written, this request would time out.
            client_has_answer_future.wait_for(5s);
            order->push_back("first");
        });
        request.background_tasks().add_task([] { throw std::runtime_error("task failure is only logged"); });
        request.background_tasks().add_task([order, &finished] {
            order->push_back("third");
            finished.set_value(*order);
        });
        return Response::json({{"status", "processing"}});
    });

    auto res = client().Post("/count", "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(Json::parse(res->body)["status"], "processing");
    client_has_answer.set_value();

    auto done = finished.get_future();
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(done.get(), (std::vector<std::string>{"first", "third"}));  // in order, past the failure
    EXPECT_NE(task_thread.load(), handler_thread.load());
}

TEST_F(ResponseTest, BackgroundTasksOfAStreamWaitForItsEnd) {
    std::atomic<bool> streaming{false};
    std::promise<bool> task_saw_streaming;
    app().add_endpoint("GET", "/download", [&](Request& request) {
        request.background_tasks().add_task([&] { task_saw_streaming.set_value(streaming.load()); });
        return Response::streamed("application/octet-stream", [&](const StreamWriter& write) {
            streaming = true;
            for (int i = 0; i < 20; ++i) {
                write(std::string(1024, 'd'));
                std::this_thread::sleep_for(2ms);
            }
            streaming = false;
        });
    });
    auto res = client().Get("/download");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body.size(), 20u * 1024u);
    auto saw = task_saw_streaming.get_future();
    ASSERT_EQ(saw.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(saw.get());
}

TEST(ServerLifecycle, StopEndsServeFromAnotherThreadAndIsRepeatable) {
    vesk_core::http::HttpApplication app;
    const int port = app.bind("127.0.0.1", 0);
    EXPECT_GT(port, 0);
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        app.stop();
    });
    app.run();  // returns once stopped
    stopper.join();
    app.stop();

    // A stop that comes before run() is not lost.
    vesk_core::http::HttpApplication early;
    early.bind("127.0.0.1", 0);
    early.stop();
    early.run();

    // A taken port is a clear error.
    vesk_core::http::HttpApplication first;
    const int taken = first.start("127.0.0.1", 0);
    vesk_core::http::HttpApplication second;
    EXPECT_THROW(second.bind("127.0.0.1", taken), std::runtime_error);
}

}  // namespace
