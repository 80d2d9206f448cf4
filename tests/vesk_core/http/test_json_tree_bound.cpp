// A caller's JSON tree bounded from its text before it is built: the bound is at least
// what the built tree takes on the heap and what the builder's budget counts, and not far
// above either; and a body's parse is held in the process's budget before anything of its
// tree exists, so one that has no room is refused having built nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "vesk_core/exception.hpp"
#include "vesk_core/http/json_body.hpp"
#include "vesk_core/http/json_tree_bound.hpp"
#include "vesk_core/memory/thread_heap.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace {

namespace th = vesk_core::threading;
using namespace std::chrono_literals;
using vesk_core::Json;
using vesk_core::http::bound_json_tree;
using vesk_core::http::JsonFault;
using vesk_core::http::JsonLimits;
using vesk_core::http::parse_json_within;

constexpr std::size_t kMiB = std::size_t{1} << 20;

std::string repeat(const std::string& open, const std::string& item, const std::string& close, std::size_t count) {
    std::string text = open;
    text.reserve(open.size() + count * (item.size() + 1) + close.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) text += ',';
        text += item;
    }
    return text + close;
}

std::string sevens(std::size_t count) { return repeat("[", "7", "]", count); }

TEST(JsonTreeBound, IsAtLeastTheTreesHeapAndTheBuildersCountAndNotFarAbove) {
    const JsonLimits roomy{.max_bytes = std::size_t{1} << 30};
    std::string small_objects = "[";
    for (int i = 0; i < 20000; ++i) small_objects += std::string(i ? "," : "") + R"({"id":)" + std::to_string(i) + "}";
    small_objects += "]";
    std::string keys = "{";
    for (int i = 0; i < 5000; ++i) keys += std::string(i ? "," : "") + "\"" + std::string(20, 'k') + std::to_string(i) + "\":[1,\"v\"]";
    keys += "}";
    struct Shape {
        std::string name, text;
        bool escapes = false;  // counted at the most bytes an escape stands for
    };
    const std::vector<Shape> shapes = {
        {"numbers", sevens(200000)},
        {"doubles", repeat("[", "-12.5e3", "]", 50000)},
        {"small-objects", small_objects},
        {"empty-objects", repeat(R"({"x":[)", "{}", "]}", 50000)},
        {"keys", keys},
        {"long-string", "[\"" + std::string(3 * kMiB, 's') + "\"]"},
        {"sixteen-character-strings", repeat("[", "\"" + std::string(16, 's') + "\"", "]", 20000)},
        {"deep-arrays", repeat("[", std::string(60, '[') + "1" + std::string(60, ']'), "]", 2000)},
        {"one-member-objects-deep",
         repeat("[", [] {
             std::string deep;
             for (int i = 0; i < 30; ++i) deep += R"({"a":)";
             return deep + "1" + std::string(30, '}');
         }(), "]", 1000)},
        {"escapes", repeat("[", R"("\u00e9\n\"\\\ud83d\ude00 tail of it")", "]", 20000), true},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const auto bound = bound_json_tree(shape.text);
        const auto before = vesk_core::memory::thread_heap_bytes();
        const auto parsed = parse_json_within(shape.text, roomy);
        const auto after = vesk_core::memory::thread_heap_bytes();
        ASSERT_EQ(parsed.fault, JsonFault::kNone);
        // The builder's own count, value for value; escapes only make the text shorter.
        if (shape.escapes) {
            EXPECT_GE(bound.tree_bytes, parsed.tree_bytes);
            EXPECT_LE(bound.tree_bytes, parsed.tree_bytes * 3 / 2);
        } else {
            EXPECT_EQ(bound.tree_bytes, parsed.tree_bytes);
        }
        if (before && after) {
            const auto held = static_cast<std::size_t>(*after - *before);
            EXPECT_GE(bound.tree_bytes, held);
            EXPECT_LE(bound.tree_bytes, 3 * held + 1024);
        }
        // The parse's own buffers: the lexer's for the longest text, a container doubling.
        EXPECT_GT(bound.parse_bytes, 0u);
        EXPECT_LE(bound.parse_bytes, bound.tree_bytes * 6 + 8192);
    }
}

// What docs/ARCHITECTURE.md and the README tell the operator to allow for: a 10 MB body of
// one long text is charged about 51 MB for its parse, its tree and the lexer's two buffers.
TEST(JsonTreeBound, ATenMegabyteTextIsChargedAboutFiveTimesItsSize) {
    const std::string body = R"({"code":")" + std::string(10'000'000, 'x') + R"("})";
    const auto bound = bound_json_tree(body);
    const double times = static_cast<double>(bound.tree_bytes + bound.parse_bytes) / static_cast<double>(body.size());
    EXPECT_GT(times, 4.5);
    EXPECT_LT(times, 5.5);
}

TEST(JsonTreeBound, CountsWhatAParserAcceptsOfAnyText) {
    // Malformed or cut texts, brackets in strings, a lone closer: a bound, no crash.
    for (const std::string text : {"", "]", "}}}", "[1,", "{\"a\"", "\"\\", "\"\\u", "[\"[[[\",{\"}\":1}]", "1 2 3",
                                   "{\"a\":1,\"b\"}", "[{]"}) {
        SCOPED_TRACE(text);
        const auto parsed = parse_json_within(text, JsonLimits{});
        EXPECT_GE(bound_json_tree(text).tree_bytes, parsed.tree_bytes);
    }
}

// What the lexer holds for one long token, read as the parser hands the token over (its two
// buffers at their last blocks, the tree's copy not yet made), is within the bound's parse
// bytes, and the bound is not far above it: a text, one with escapes, a number of many
// digits (which the lexer reads as it reads a text), and a short text.
class LexerHoldings : public nlohmann::json_sax<Json> {
public:
    explicit LexerHoldings(std::int64_t start) : start_(start) {}
    std::size_t most() const { return most_; }

    bool null() override { return note(); }
    bool boolean(bool) override { return note(); }
    bool number_integer(number_integer_t) override { return note(); }
    bool number_unsigned(number_unsigned_t) override { return note(); }
    bool number_float(number_float_t, const string_t&) override { return note(); }
    bool string(string_t&) override { return note(); }
    bool binary(binary_t&) override { return note(); }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return note(); }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool note() {
        most_ = std::max(most_, static_cast<std::size_t>(*vesk_core::memory::thread_heap_bytes() - start_));
        return true;
    }
    std::int64_t start_;
    std::size_t most_ = 0;
};

TEST(JsonTreeBound, TheParseBytesHoldTheLexersBuffersForTheLongestToken) {
    if (!vesk_core::memory::thread_heap_bytes()) GTEST_SKIP() << "the allocator keeps no count per thread";
    const std::vector<std::pair<std::string, std::string>> shapes = {
        {"twenty-mebibyte-text", "[\"" + std::string(20 * kMiB, 's') + "\"]"},
        {"escaped-text", "[\"" + repeat("", R"(\u00e9\n)", "", 300000) + "\"]"},
        {"many-digits", "[0." + std::string(3 * kMiB, '0') + "1]"},
        {"short-text", R"(["abc",1])"},
    };
    for (const auto& [name, text] : shapes) {
        SCOPED_TRACE(name);
        const auto bound = bound_json_tree(text);
        LexerHoldings holdings(*vesk_core::memory::thread_heap_bytes());
        ASSERT_TRUE(Json::sax_parse(text.begin(), text.end(), &holdings));
        EXPECT_GE(bound.parse_bytes, holdings.most());
        EXPECT_LE(bound.parse_bytes, 2 * holdings.most() + 8192);
    }
}

// A long body in a call: its tree is held for the call before it is built; one that one call
// may never hold, or that finds no room, is refused with nothing of it built.
class HeldBodyParse : public ::testing::Test {
protected:
    std::shared_ptr<th::CallBudget> call(std::size_t walk_bytes = 256 * kMiB) {
        return std::make_shared<th::CallBudget>(th::CallLimits{100, walk_bytes, 256 * kMiB, server_});
    }
    std::shared_ptr<th::ServerBudget> server_ = std::make_shared<th::ServerBudget>(64 * kMiB, 1s);
    const JsonLimits limits_{.max_bytes = std::size_t{1} << 30};
};

TEST_F(HeldBodyParse, TheTreeIsHeldForTheCallBeforeItIsBuiltAndGivenBackAtItsEnd) {
    const std::string text = sevens(300000);  // 600 KB, a tree of 9.6 MB
    const auto bound = bound_json_tree(text);
    {
        const auto budget = call();
        const th::CallBudgetScope scope(budget);
        const auto parsed = parse_json_within(text, limits_);
        ASSERT_EQ(parsed.fault, JsonFault::kNone);
        EXPECT_EQ(budget->held_bytes(), bound.tree_bytes);  // the parse's own buffers let go
        EXPECT_EQ(server_->held(), bound.tree_bytes);
    }
    EXPECT_EQ(server_->held(), 0u);
}

TEST_F(HeldBodyParse, ATreeNoCallMayHoldIsRefusedAtOnceWithNothingBuilt) {
    const std::string text = sevens(2'000'000);  // a tree of 64 MB: past the 56 MiB one call may hold
    const auto budget = call();
    const th::CallBudgetScope scope(budget);
    const auto started = std::chrono::steady_clock::now();
    const auto before = vesk_core::memory::thread_heap_bytes();
    const auto parsed = parse_json_within(text, limits_);
    const auto after = vesk_core::memory::thread_heap_bytes();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms) << "refused without the wait";
    ASSERT_EQ(parsed.fault, JsonFault::kNoRoom);
    EXPECT_EQ(parsed.retry_after_seconds, 0u);
    EXPECT_NE(parsed.refusal.find("Raise VESK_MAX_SERVER_BYTES"), std::string::npos) << parsed.refusal;
    EXPECT_EQ(parsed.tree_bytes, 0u);
    if (before && after) {
        EXPECT_LT(*after - *before, 64 * 1024) << "no tree was built";
    }
    try {
        vesk_core::http::parse_json_text(text, limits_);
        ADD_FAILURE() << "not refused";
    } catch (const vesk_core::ServerBusy& refused) {
        EXPECT_EQ(refused.status_code(), 503);
        EXPECT_EQ(refused.retry_after_seconds(), 0u);
    }
}

// A long text the parse has room for is served: what the lexer's buffers take while it is
// read is counted as they grow, not at their most in general.
TEST_F(HeldBodyParse, ALongTextWhoseParseFitsWhatOneCallMayHoldIsServed) {
    const std::string text = "[\"" + std::string(9 * kMiB + kMiB / 2, 't') + "\"]";
    const auto bound = bound_json_tree(text);
    EXPECT_LT(bound.tree_bytes + bound.parse_bytes, 56 * kMiB);
    {
        const auto budget = call();
        const th::CallBudgetScope scope(budget);
        const auto parsed = parse_json_within(text, limits_);
        ASSERT_EQ(parsed.fault, JsonFault::kNone) << parsed.refusal;
        EXPECT_EQ(parsed.value[0].get_ref<const std::string&>().size(), 9 * kMiB + kMiB / 2);
        EXPECT_EQ(server_->held(), bound.tree_bytes);
    }
    EXPECT_EQ(server_->held(), 0u);
}

TEST_F(HeldBodyParse, ATreeWithNoRoomNowWaitsThenIsToldToTryAgain) {
    const auto other = call();
    other->keep(50 * kMiB, "GitHub");
    const std::string text = sevens(300000);
    const auto budget = call();
    const th::CallBudgetScope scope(budget);
    const auto started = std::chrono::steady_clock::now();
    const auto parsed = parse_json_within(text, limits_);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 990ms) << "it waited for room";
    ASSERT_EQ(parsed.fault, JsonFault::kNoRoom);
    EXPECT_EQ(parsed.retry_after_seconds, 1u);
    EXPECT_NE(parsed.refusal.find("try again in 1 s"), std::string::npos) << parsed.refusal;
}

// A call holding its body, whose parse alone one call may hold but finds no room for now,
// and whose tree beside it no call may hold: told at once what it is told alone, not to wait
// for room and then try again.
TEST_F(HeldBodyParse, ATreeNoCallMayHoldIsRefusedAtOnceWhateverElseIsRunning) {
    const std::string text = sevens(1'300'000);  // 2.6 MB: its parse 20.8 MB, its tree 41.6 MB
    const auto bound = bound_json_tree(text);
    const std::size_t most = server_->most_one_call_holds();
    ASSERT_LE(text.size() + bound.parse_bytes, most);
    ASSERT_GT(text.size() + bound.parse_bytes + bound.tree_bytes, most);
    const auto refused_with_others = [&](std::size_t others_hold) {
        const auto other = call();
        if (others_hold != 0) other->keep(others_hold, "GitHub");
        const auto budget = call();
        const th::CallBudgetScope scope(budget);
        th::HeldBytes body{th::CallBudget::Holding::kProcess};
        body.add(text.size(), {});
        const auto started = std::chrono::steady_clock::now();
        const auto parsed = parse_json_within(text, limits_);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms) << "refused without the wait";
        EXPECT_EQ(parsed.fault, JsonFault::kNoRoom);
        EXPECT_EQ(parsed.retry_after_seconds, 0u);
        return parsed.refusal;
    };
    const std::string alone = refused_with_others(0);
    EXPECT_NE(alone.find("one call may hold 58720256, and this call would hold at least " +
                         std::to_string(text.size() + bound.parse_bytes + bound.tree_bytes)),
              std::string::npos)
        << alone;
    EXPECT_NE(alone.find("Raise VESK_MAX_SERVER_BYTES to serve it."), std::string::npos) << alone;
    EXPECT_EQ(refused_with_others(40 * kMiB), alone);
    EXPECT_EQ(server_->held(), 0u);
}

TEST_F(HeldBodyParse, ATreePastTheCallsLimitIs413NamingVeskMaxWalkBytes) {
    // A long body is refused from its bound, a short one once built: named as the caller's.
    for (const std::string& text : {sevens(300000), sevens(20000)}) {
        SCOPED_TRACE(text.size());
        const auto budget = call(/*walk_bytes=*/256 * 1024);
        const th::CallBudgetScope scope(budget);
        const auto parsed = parse_json_within(text, limits_);
        ASSERT_EQ(parsed.fault, JsonFault::kPastCallLimit);
        EXPECT_FALSE(budget->stopped());
        try {
            vesk_core::http::parse_json_text(text, limits_);
            ADD_FAILURE() << "not refused";
        } catch (const vesk_core::VeskException& refused) {
            EXPECT_EQ(refused.status_code(), 413);
            EXPECT_STREQ(refused.what(),
                         "JSON body would take more memory once parsed than one call may hold (262144 bytes, the "
                         "limit set by VESK_MAX_WALK_BYTES). Raise VESK_MAX_WALK_BYTES to serve it.");
        }
    }
}

TEST_F(HeldBodyParse, ALongTreePastTheJsonBudgetIsRefusedUnbuilt) {
    const std::string text = sevens(300000);
    const auto budget = call();
    const th::CallBudgetScope scope(budget);
    const auto parsed = parse_json_within(text, JsonLimits{.max_bytes = 4 * kMiB});
    EXPECT_EQ(parsed.fault, JsonFault::kTooLarge);
    EXPECT_EQ(server_->held(), 0u);
}

}  // namespace
