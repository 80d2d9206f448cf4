// The bounded connection pool, with connections that only count what happens to them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <future>
#include <thread>

#include "vesk_server_plugins/sql/database/connection_pool.hpp"
#include "vesk_server_plugins/sql/database/errors.hpp"

namespace {

using namespace std::chrono_literals;
using vesk_server_plugins::sql::database::Connection;
using vesk_server_plugins::sql::database::ConnectionPools;
using vesk_server_plugins::sql::database::ConnectionTarget;
using vesk_server_plugins::sql::database::OperationalError;
using vesk_server_plugins::sql::database::ParsedStatement;
using vesk_server_plugins::sql::database::QueryResult;
using vesk_server_plugins::sql::database::SqlSettings;

struct Tally {
    std::atomic<int> opened{0};
    std::atomic<int> closed{0};
    std::atomic<bool> refuse{false};
};

class CountingConnection final : public Connection {
public:
    explicit CountingConnection(Tally& tally) : tally_(tally), id_(++tally.opened) {}
    ~CountingConnection() override { ++tally_.closed; }
    QueryResult run(const ParsedStatement&, const vesk_core::Json*) override { return {}; }
    bool usable() const override { return usable_; }
    bool still_open() override {
        if (check_) check_();
        return open_;
    }

    Tally& tally_;
    std::function<void()> check_;  // runs inside the pool's check of an idle connection
    int id_;
    bool usable_ = true;
    bool open_ = true;
};

class Pool : public ::testing::Test {
protected:
    ConnectionPools make(std::size_t size, std::chrono::seconds idle = 60s) {
        SqlSettings settings;
        settings.pool_size = size;
        settings.pool_idle_timeout = idle;
        settings.connect_timeout = 1s;
        return ConnectionPools(settings, [this](const ConnectionTarget&, const SqlSettings&) {
            if (tally_.refuse) throw OperationalError("refused");
            return std::make_unique<CountingConnection>(tally_);
        });
    }
    static int id_of(ConnectionPools::Lease& lease) { return dynamic_cast<CountingConnection&>(*lease).id_; }

    Tally tally_;
    ConnectionTarget target_;
};

TEST_F(Pool, ReusesConnectionsPerUrlAndKeepsUrlsApart) {
    auto pools = make(4);
    int first;
    {
        auto lease = pools.acquire("db://a", target_);
        first = id_of(lease);
    }
    {
        auto again = pools.acquire("db://a", target_);
        EXPECT_EQ(id_of(again), first);
        auto other = pools.acquire("db://b", target_);
        EXPECT_NE(id_of(other), first);
    }
    EXPECT_EQ(tally_.opened, 2);
    EXPECT_EQ(pools.counts().pools, 2U);
    EXPECT_EQ(pools.counts().idle, 2U);
}

TEST_F(Pool, DiscardsBrokenAndServerClosedConnections) {
    auto pools = make(4);
    {
        auto lease = pools.acquire("db://a", target_);
        dynamic_cast<CountingConnection&>(*lease).usable_ = false;
    }
    EXPECT_EQ(tally_.closed, 1);
    EXPECT_EQ(pools.counts().open, 0U);
    {
        auto lease = pools.acquire("db://a", target_);
        dynamic_cast<CountingConnection&>(*lease).open_ = false;  // idle, then the server hangs up
    }
    auto fresh = pools.acquire("db://a", target_);
    EXPECT_EQ(id_of(fresh), 3);
    EXPECT_EQ(tally_.closed, 2);
}

// The check asks the server's socket; a slow answer there must not stop other callers
// from taking or returning connections of the same pool.
TEST_F(Pool, CheckingAnIdleConnectionHoldsNoOtherCallerBack) {
    auto pools = make(4);
    std::promise<void> checking;
    std::promise<void> may_finish;
    auto finish = may_finish.get_future().share();
    {
        std::optional<ConnectionPools::Lease> spare(pools.acquire("db://a", target_));
        std::optional<ConnectionPools::Lease> slow(pools.acquire("db://a", target_));
        dynamic_cast<CountingConnection&>(**slow).check_ = [&checking, finish] {
            checking.set_value();
            finish.wait();
        };
        spare.reset();
        slow.reset();  // back last, so handed out next
    }
    auto first = std::async(std::launch::async, [&] {
        auto lease = pools.acquire("db://a", target_);
        return id_of(lease);
    });
    ASSERT_EQ(checking.get_future().wait_for(5s), std::future_status::ready);
    auto second = std::async(std::launch::async, [&] {
        auto lease = pools.acquire("db://a", target_);
        return id_of(lease);
    });
    const bool second_was_served = second.wait_for(2s) == std::future_status::ready;
    may_finish.set_value();
    EXPECT_TRUE(second_was_served);
    EXPECT_EQ(second.get(), 1);
    EXPECT_EQ(first.get(), 2);
}

TEST_F(Pool, IsBoundedAndWaitsForAReturnedConnection) {
    auto pools = make(2);
    auto a = std::make_unique<ConnectionPools::Lease>(pools.acquire("db://a", target_));
    auto b = pools.acquire("db://a", target_);
    auto waiting = std::async(std::launch::async, [&] {
        auto lease = pools.acquire("db://a", target_);
        return id_of(lease);
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(tally_.opened, 2);
    const int returned = id_of(*a);
    a.reset();
    EXPECT_EQ(waiting.get(), returned);
    EXPECT_EQ(tally_.opened, 2);
}

TEST_F(Pool, GivesUpWhenEveryConnectionStaysBusy) {
    auto pools = make(1);
    auto held = pools.acquire("db://a", target_);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(pools.acquire("db://a", target_), OperationalError);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
}

TEST_F(Pool, AFailedOpenFreesItsPlace) {
    auto pools = make(1);
    tally_.refuse = true;
    EXPECT_THROW(pools.acquire("db://a", target_), OperationalError);
    tally_.refuse = false;
    auto lease = pools.acquire("db://a", target_);  // does not wait for a slot the failure held
    EXPECT_EQ(pools.counts().open, 1U);
}

TEST_F(Pool, CloseEndsIdleConnectionsAtOnceAndBusyOnesOnReturn) {
    auto pools = make(4);
    {
        auto idle = pools.acquire("db://a", target_);
    }
    auto busy = std::make_unique<ConnectionPools::Lease>(pools.acquire("db://a", target_));
    auto second = pools.acquire("db://a", target_);
    pools.close("db://a");
    EXPECT_EQ(tally_.closed, 0);  // both are lent out
    busy.reset();
    EXPECT_EQ(tally_.closed, 1);
    EXPECT_EQ(pools.counts().pools, 0U);
    auto next = pools.acquire("db://a", target_);
    EXPECT_EQ(id_of(next), 3);  // a fresh pool, a fresh connection
}

TEST_F(Pool, ClosesIdleConnectionsAfterTheIdleTimeOut) {
    auto pools = make(4, 1s);
    {
        auto a = pools.acquire("db://a", target_);
        auto b = pools.acquire("db://a", target_);
    }
    EXPECT_EQ(pools.counts().idle, 2U);
    for (int i = 0; i < 40 && tally_.closed < 2; ++i) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(tally_.closed, 2);
    EXPECT_EQ(pools.counts().pools, 0U);
}

TEST_F(Pool, ManyCallersNeverExceedTheBound) {
    auto pools = make(3);
    std::atomic<int> in_use{0};
    std::atomic<int> most{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 12; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                auto lease = pools.acquire("db://a", target_);
                const int now = ++in_use;
                int seen = most;
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::yield();
                --in_use;
            }
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_LE(most.load(), 3);
    EXPECT_LE(tally_.opened.load(), 3);
}

TEST_F(Pool, ResolvesEachUrlOnceUntilItsPoolIsClosed) {
    auto pools = make(2);
    int resolutions = 0;
    const auto resolve = [&](const std::string& given) {
        ++resolutions;
        if (given == "bad") throw OperationalError("unreadable");
        ConnectionPools::ResolvedUrl out;
        out.url = given + "/safe";
        out.target.host = given;
        return out;
    };
    const auto first = pools.resolved("db://a", resolve);
    EXPECT_EQ(first->url, "db://a/safe");
    EXPECT_EQ(pools.resolved("db://a", resolve), first);
    EXPECT_EQ(resolutions, 1);

    // A URL that does not resolve is tried again each time, never kept.
    EXPECT_THROW(pools.resolved("bad", resolve), OperationalError);
    EXPECT_THROW(pools.resolved("bad", resolve), OperationalError);
    EXPECT_EQ(resolutions, 3);

    // Closing the pool a URL resolves to forgets it, and only it.
    const auto other = pools.resolved("db://b", resolve);
    pools.close("db://a/safe");
    EXPECT_EQ(pools.resolved("db://b", resolve), other);
    EXPECT_NE(pools.resolved("db://a", resolve), first);
    EXPECT_EQ(resolutions, 5);

    // Past the bound everything kept is forgotten; answers stay the same.
    for (std::size_t i = 0; i < ConnectionPools::kMaxResolvedUrls; ++i) pools.resolved("db://" + std::to_string(i), resolve);
    const int before = resolutions;
    EXPECT_EQ(pools.resolved("db://b", resolve)->url, "db://b/safe");
    EXPECT_EQ(resolutions, before + 1);
}

}  // namespace
