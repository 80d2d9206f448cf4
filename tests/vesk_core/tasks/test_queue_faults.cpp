// The Redis task queue when a reply is lost or Redis restarts: a queued message is never
// sent twice, a result read is, a restart costs no dispatch, and a failure is 503 "Task
// queue unavailable" without the host or the client's text.
#include <gtest/gtest.h>

#include "fakes/lossy_redis_proxy.hpp"
#include "support/child_processes.hpp"
#include "support/temp_dir.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/redis/redis_client.hpp"
#include "vesk_core/tasks/redis_engine.hpp"
#include "vesk_core/tasks/task_message.hpp"

namespace {

using vesk_core::tasks::RedisEngine;
using vesk_core::tasks::TaskMessage;

TaskMessage message_named(const std::string& task) {
    TaskMessage message;
    message.id = vesk_core::tasks::new_task_id();
    message.task = task;
    return message;
}

long long stream_length(const std::string& url, const RedisEngine& engine) {
    vesk_core::redis::RedisConnection connection(vesk_core::redis::RedisUrl::parse(url), std::chrono::seconds(2));
    return connection.command({"XLEN", engine.keys().stream()}).integer;
}

class QueueFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v redis-server >/dev/null 2>&1") != 0) GTEST_SKIP() << "no redis-server";
        server_ = std::make_unique<vesk_test::RedisServer>(dir_.str());
        proxy_ = std::make_unique<vesk_test::LossyRedisProxy>(vesk_core::redis::RedisUrl::parse(server_->url()).port);
        settings_.prefix = "vesk:faults:" + vesk_core::tasks::new_task_id();
        engine_ = std::make_unique<RedisEngine>(vesk_core::redis::RedisPool::create(proxy_->url()), settings_);
        engine_->result("warm-up");  // a pooled connection
    }

    vesk_test::TempDir dir_;
    std::unique_ptr<vesk_test::RedisServer> server_;
    std::unique_ptr<vesk_test::LossyRedisProxy> proxy_;
    vesk_core::tasks::TaskSettings settings_;
    std::unique_ptr<RedisEngine> engine_;
};

TEST_F(QueueFaults, AQueuedMessageWhoseReplyWasLostIsNotQueuedAgain) {
    proxy_->lose_reply_of("tests.lost_send");
    try {
        engine_->send(message_named("tests.lost_send"));
        FAIL() << "no error";
    } catch (const vesk_core::ServiceUnavailable& error) {
        EXPECT_EQ(error.status_code(), 503);
        EXPECT_EQ(error.message(), "Task queue unavailable");
        EXPECT_EQ(error.message().find("127.0.0.1"), std::string::npos);
    }
    EXPECT_EQ(proxy_->forwarded("tests.lost_send"), 1);
    EXPECT_EQ(stream_length(server_->url(), *engine_), 1);  // it ran once, and only once
    // A result read on a pooled connection is sent again.
    engine_->result("warm-up");
    proxy_->lose_reply_of("lost-result");
    EXPECT_FALSE(engine_->result("lost-result"));
    EXPECT_EQ(proxy_->forwarded("lost-result"), 2);
}

TEST_F(QueueFaults, ARestartCostsNoDispatchAndADownQueueIs503) {
    server_->kill();
    server_->start();
    engine_->send(message_named("tests.after_restart"));  // the closed pooled connection is dropped first
    EXPECT_EQ(stream_length(server_->url(), *engine_), 1);

    server_->kill();
    try {
        engine_->send(message_named("tests.while_down"));
        FAIL() << "no error";
    } catch (const vesk_core::ServiceUnavailable& error) {
        EXPECT_EQ(error.message(), "Task queue unavailable");
        EXPECT_NE(error.cause().find("Redis"), std::string::npos) << error.cause();
    }
}

}  // namespace
