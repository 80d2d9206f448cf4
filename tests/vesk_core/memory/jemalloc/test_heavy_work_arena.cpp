// The heavy-work arena under jemalloc itself: this program links it beside whatever malloc
// the build brings (the sanitizers' in the test tree), and allocates from it through its
// own calls, so that the arena a block came from can be asked.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vesk_core/http_client/curl_request.hpp"
#include "vesk_core/http_client/outbound_connections.hpp"
#include "vesk_core/memory/heavy_work_arena.hpp"
#include "vesk_core/memory/jemalloc_control.hpp"
#include "vesk_core/threading/call_budget.hpp"
#include "vesk_core/threading/server_budget.hpp"

#include "fakes/loopback_server.hpp"

namespace {

using vesk_core::memory::HeavyWorkArena;
using vesk_core::memory::HeavyWorkArenas;
using vesk_core::memory::OutsideHeavyWork;
using vesk_core::memory::jemalloc_read;

std::optional<unsigned> thread_arena() { return jemalloc_read<unsigned>("thread.arena"); }

std::optional<unsigned> arena_of(void* block) {
    unsigned index = 0;
    std::size_t length = sizeof(index);
    if (mallctl("arenas.lookup", &index, &length, &block, sizeof(block)) != 0) return std::nullopt;
    return index;
}

// The tests look themselves; the watcher's first look would come after they end.
constexpr std::chrono::milliseconds kNoWatcher = std::chrono::hours(1);

// Blocks the size of a small record, which the thread's cache keeps once freed.
constexpr std::size_t kRecordBytes = 64;

TEST(HeavyWorkArena, TheThreadsNextAllocationsComeFromItsOwnArenaOnceTheScopeEnds) {
    HeavyWorkArenas arenas;
    const std::optional<unsigned> home = thread_arena();
    ASSERT_TRUE(home);
    // Where jemalloc is this program's malloc, its cache holds blocks of the thread's own
    // arena, which would be handed out first, in the heavy arena as anywhere.
    mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
    std::optional<unsigned> heavy;
    {
        const HeavyWorkArena scope(arenas);
        heavy = thread_arena();
        ASSERT_TRUE(heavy);
        EXPECT_NE(*heavy, *home);
        // A heavy call's records, freed before it ends: they wait in the thread's cache.
        std::vector<void*> records;
        for (int i = 0; i < 32; ++i) records.push_back(mallocx(kRecordBytes, 0));
        EXPECT_EQ(arena_of(records.front()), heavy);
        for (void* record : records) dallocx(record, 0);
    }
    EXPECT_EQ(thread_arena(), home);

    // The ordinary work that follows on the thread gets blocks of its own arena, not the
    // heavy call's from the cache.
    std::vector<void*> later;
    for (int i = 0; i < 32; ++i) later.push_back(mallocx(kRecordBytes, 0));
    for (void* block : later) EXPECT_EQ(arena_of(block), home);
    for (void* block : later) dallocx(block, 0);
}

TEST(HeavyWorkArena, AScopeInsideAnotherLeavesTheThreadWhereTheOuterOnePutIt) {
    HeavyWorkArenas arenas;
    const std::optional<unsigned> home = thread_arena();
    {
        const HeavyWorkArena outer(arenas);
        const std::optional<unsigned> heavy = thread_arena();
        { const HeavyWorkArena inner(arenas); }
        EXPECT_EQ(thread_arena(), heavy);
    }
    EXPECT_EQ(thread_arena(), home);
}

// What a heavy call builds to outlive it (a thread it starts, a logger) comes from the
// thread's own arena, not from the heavy call's blocks waiting in the thread's cache.
TEST(HeavyWorkArena, WhatOutlivesTheCallIsBuiltOutsideIt) {
    HeavyWorkArenas arenas;
    const std::optional<unsigned> home = thread_arena();
    {
        const OutsideHeavyWork nowhere_to_leave;
        EXPECT_EQ(thread_arena(), home);
    }
    const HeavyWorkArena scope(arenas);
    const std::optional<unsigned> heavy = thread_arena();
    ASSERT_NE(heavy, home);
    std::vector<void*> records;
    for (int i = 0; i < 32; ++i) records.push_back(mallocx(kRecordBytes, 0));
    for (void* record : records) dallocx(record, 0);
    {
        const OutsideHeavyWork kept;
        EXPECT_EQ(thread_arena(), home);
        { const OutsideHeavyWork nested; }
        EXPECT_EQ(thread_arena(), home);
        std::vector<void*> lasting;
        for (int i = 0; i < 32; ++i) lasting.push_back(mallocx(kRecordBytes, 0));
        for (void* block : lasting) EXPECT_EQ(arena_of(block), home);
        for (void* block : lasting) dallocx(block, 0);
    }
    EXPECT_EQ(thread_arena(), heavy);
    void* block = mallocx(std::size_t{64} << 10, 0);  // past the cache's sizes: from the arena itself
    EXPECT_EQ(arena_of(block), heavy);
    dallocx(block, 0);
}

// Bytes handed out by arena `index`, or by all of jemalloc (no index); the calling thread's
// cache is emptied first, as what waits there counts as handed out.
std::size_t allocated_bytes(std::optional<unsigned> index = std::nullopt) {
    mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
    vesk_core::memory::jemalloc_refresh_figures();
    if (!index) return jemalloc_read<std::size_t>("stats.allocated").value_or(0);
    const std::string arena = "stats.arenas." + std::to_string(*index) + ".";
    return jemalloc_read<std::size_t>((arena + "small.allocated").c_str()).value_or(0) +
           jemalloc_read<std::size_t>((arena + "large.allocated").c_str()).value_or(0);
}

// A connection a heavy call opens stays in the outbound pool after it, with its handle and
// download buffer: curl makes them outside the heavy-work arena, which they would keep from
// being destroyed for as long as they idle.
TEST(HeavyWorkArena, AnOutboundConnectionOpenedInAHeavyCallIsKeptOutsideIt) {
    namespace hc = vesk_core::http_client::detail;
    httplib::Server peer;
    peer.set_keep_alive_timeout(1);  // stop() waits out the kept connection
    peer.Get("/plain", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    std::thread serving;
    const int port = vesk_test::serve_on_loopback(peer, serving, "the outbound peer");
    hc::ensure_curl_initialised();
    HeavyWorkArenas arenas(HeavyWorkArenas::kRenewalWorthBytes, kNoWatcher);
    hc::OutboundConnections pool;
    const std::size_t before = allocated_bytes();
    std::optional<unsigned> heavy;
    {
        const HeavyWorkArena scope(arenas);
        heavy = thread_arena();
        const hc::LentHandle lent = pool.lend();
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/plain";
        curl_easy_setopt(lent.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(lent.get(), CURLOPT_WRITEFUNCTION,
                         +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
        EXPECT_EQ(curl_easy_perform(lent.get()), CURLE_OK);
    }
    EXPECT_EQ(pool.idle_handles(), 1U);
    EXPECT_EQ(allocated_bytes(heavy), 0U);
    EXPECT_GE(allocated_bytes() - before, std::size_t{16} << 10);  // the idle handle's download buffer, at least
    vesk_test::stop_loopback(peer, serving);
}

// An arena is destroyed only once nothing it handed out is still in use. One that keeps a
// few blocks is retired: the next heavy call goes to a new arena, and the retired one is
// destroyed once its blocks are freed.
TEST(HeavyWorkArenas, DestroysAnArenaOnlyOnceItsLastBlockIsFreed) {
    HeavyWorkArenas arenas(0, kNoWatcher);  // any metadata is worth it here
    void* kept = nullptr;
    {
        const HeavyWorkArena scope(arenas);
        std::vector<void*> records;
        for (int i = 0; i < 1000; ++i) records.push_back(mallocx(kRecordBytes, 0));
        kept = records.back();  // outlives the call, as a pooled connection's buffer would
        records.pop_back();
        for (void* record : records) dallocx(record, 0);
    }
    const std::optional<unsigned> heavy = arena_of(kept);
    for (int look = 0; look < 4; ++look) EXPECT_FALSE(arenas.tend()) << "look " << look;
    EXPECT_EQ(arena_of(kept), heavy);  // the block is still there to be read
    static_cast<char*>(kept)[0] = 1;

    {
        // Retired: a heavy call now allocates from another arena.
        const HeavyWorkArena next(arenas);
        void* block = mallocx(kRecordBytes, 0);
        EXPECT_EQ(arena_of(block), thread_arena());
        EXPECT_NE(arena_of(block), heavy);
        dallocx(block, 0);
    }
    EXPECT_EQ(arena_of(kept), heavy);

    dallocx(kept, 0);
    mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);  // it waited in the cache
    EXPECT_FALSE(arenas.tend());  // the retired arena empty, seen once
    EXPECT_TRUE(arenas.tend());   // and still so: destroyed

    const HeavyWorkArena last(arenas);
    void* block = mallocx(kRecordBytes, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(arena_of(block), thread_arena());
    dallocx(block, 0);
}

TEST(HeavyWorkArenas, NeverRenewsTheArenaWhileAThreadIsInIt) {
    HeavyWorkArenas arenas(0, kNoWatcher);
    mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);  // as above
    const HeavyWorkArena scope(arenas);
    for (int look = 0; look < 4; ++look) EXPECT_FALSE(arenas.tend()) << "look " << look;
    void* block = mallocx(kRecordBytes, 0);
    EXPECT_EQ(arena_of(block), thread_arena());
    dallocx(block, 0);
}

// A call moves to the heavy-work arena once it holds more than an ordinary call builds, and
// back once its answer is built: what it allocates next for the connection (the handlers
// the event loop runs and keeps the memory of) comes from the thread's own arena, however
// much the call holds after.
TEST(HeavyWorkArena, ACallLeavesItWhenItsHeavyWorkEndsAndDoesNotComeBack) {
    using vesk_core::threading::CallBudget;
    using vesk_core::threading::CallBudgetScope;
    using vesk_core::threading::CallLimits;
    using vesk_core::threading::HeldBytes;
    using vesk_core::threading::ServerBudget;
    CallLimits limits;
    limits.server = std::make_shared<ServerBudget>(std::size_t{1} << 30, std::chrono::milliseconds(0));
    const std::optional<unsigned> home = thread_arena();
    ASSERT_TRUE(home);
    // Blocks of the thread's own arena that earlier tests left in its cache would be
    // handed out first, in the heavy arena as anywhere.
    mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
    {
        CallBudgetScope call(std::make_shared<CallBudget>(limits));
        HeldBytes answer;
        answer.add(vesk_core::memory::kHeavyCallBytes / 2, {});
        EXPECT_EQ(thread_arena(), home);
        answer.add(vesk_core::memory::kHeavyCallBytes, {});
        const std::optional<unsigned> heavy = thread_arena();
        EXPECT_NE(heavy, home);
        void* record = mallocx(kRecordBytes, 0);
        EXPECT_EQ(arena_of(record), heavy);
        dallocx(record, 0);  // into the thread's cache

        call.end_heavy_work();
        EXPECT_EQ(thread_arena(), home);
        void* handler = mallocx(kRecordBytes, 0);  // not the heavy call's block from the cache
        EXPECT_EQ(arena_of(handler), home);
        dallocx(handler, 0);
        answer.add(vesk_core::memory::kHeavyCallBytes, {});
        EXPECT_EQ(thread_arena(), home);
    }
    EXPECT_EQ(thread_arena(), home);
}

}  // namespace
