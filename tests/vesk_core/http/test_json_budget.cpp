// The budget JSON text is parsed within: the fault found for each way past it, the
// value tree never built past it, and the turns large texts wait for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vesk_core/exception.hpp"
#include "vesk_core/http/json_body.hpp"
#include "vesk_core/http/large_parse_turn.hpp"
#include "support/heap_in_use.hpp"

namespace {

using vesk_core::http::JsonFault;
using vesk_core::http::JsonLimits;
using vesk_core::http::LargeParseTurn;
using vesk_core::http::parse_json_within;

std::string nest(std::size_t levels, const std::string& inside = "") {
    return std::string(levels, '[') + inside + std::string(levels, ']');
}

std::string numbers(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) text += (i ? ",1" : "1");
    return text + "]";
}

std::string members(int count) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) text += (i ? ",\"" : "\"") + std::string(1, char('a' + i)) + "\":1";
    return text + "}";
}

TEST(JsonBudget, EachWayPastTheBudgetHasItsFault) {
    // A root array of 48 bytes and 32 for each element; an object of 96 bytes, 208 for
    // its first member (room for four) and 128 for each further one; a text's characters
    // from its sixteenth on.
    const JsonLimits limits{.max_depth = 4, .max_bytes = 1024};
    struct Case {
        std::string name, text;
        JsonFault fault;
    };
    const std::vector<Case> cases = {
        {"thirty-numbers", numbers(30), JsonFault::kNone},
        {"thirty-one-numbers", numbers(31), JsonFault::kTooLarge},
        {"six-members", members(6), JsonFault::kNone},
        {"seven-members", members(7), JsonFault::kTooLarge},
        // One value, no comma: its bytes are what counts.
        {"long-text-within", "[\"" + std::string(800, 'x') + "\"]", JsonFault::kNone},
        {"long-text-past", "[\"" + std::string(1000, 'x') + "\"]", JsonFault::kTooLarge},
        {"long-key-past", "{\"" + std::string(1000, 'k') + "\":1}", JsonFault::kTooLarge},
        // Few commas, many containers: found by the parse itself.
        {"containers-without-commas", "[" + nest(3) + "," + nest(3) + "," + nest(3) + "," + nest(3) + "," + nest(3) + "]",
         JsonFault::kTooLarge},
        // Commas alone: found by the first scan, before the text is seen to be malformed.
        {"commas-alone", "[" + std::string(40, ',') + "]", JsonFault::kTooLarge},
        {"depth-at-limit", nest(4), JsonFault::kNone},
        {"too-deep", nest(5), JsonFault::kTooDeep},
        {"too-deep-in-objects", R"({"a":{"b":{"c":{"d":{}}}}})", JsonFault::kTooDeep},
        {"brackets-in-strings", R"(["[[[[[,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,"])", JsonFault::kNone},
        {"not-utf8", "[\"\xC3\x28\"]", JsonFault::kNotUtf8},
        {"number-out-of-range", "[1e999999]", JsonFault::kNumberOutOfRange},
        {"malformed", "[1,", JsonFault::kMalformed},
        {"trailing-text", "[1] x", JsonFault::kMalformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse_json_within(c.text, limits);
        EXPECT_EQ(parsed.fault, c.fault);
        EXPECT_EQ(parsed.value.is_discarded(), c.fault != JsonFault::kNone);
        EXPECT_LE(parsed.tree_bytes, limits.max_bytes);
    }
    // A caller without a key gets the small budget, whatever the limits say.
    EXPECT_EQ(JsonLimits{}.without_key().max_bytes, vesk_core::http::kKeylessMaxJsonBytes);
    EXPECT_EQ(limits.without_key().max_bytes, 1024u);
    EXPECT_EQ(limits.without_key().max_depth, 4u);
    const auto blank = parse_json_within(" \r\n", limits);
    EXPECT_EQ(blank.fault, JsonFault::kNone);
    EXPECT_TRUE(blank.value.is_null());

    const auto malformed = parse_json_within(R"({"a": })", limits);
    EXPECT_EQ(malformed.error_offset, 6u);
    EXPECT_NE(malformed.error_text.find("syntax error"), std::string::npos) << malformed.error_text;
}

TEST(JsonBudget, ParsesWhatItAcceptsAsTheLibraryDoes) {
    const std::string text = R"({"a":[1,-2,3.5,"x\u00e9",true,false,null,{}],"b":{"c":18446744073709551615}})";
    const auto parsed = parse_json_within(text, JsonLimits{});
    ASSERT_EQ(parsed.fault, JsonFault::kNone);
    EXPECT_EQ(parsed.value, vesk_core::Json::parse(text));
    EXPECT_EQ(parsed.value.dump(), vesk_core::Json::parse(text).dump());
}

// What the heap holds for a parsed tree is no more than the budget counted for it, for
// every shape a hostile body may take, and the count is not far above it either.
TEST(JsonBudget, TheCountedBytesBoundTheTreesMemory) {
    const auto repeat = [](const std::string& open, const std::string& item, const std::string& close, int count) {
        std::string text = open;
        for (int i = 0; i < count; ++i) text += (i ? "," : "") + item;
        return text + close;
    };
    std::string distinct_keys = "{";
    std::string long_keys = "{";
    for (int i = 0; i < 5000; ++i) {
        distinct_keys += (i ? ",\"" : "\"") + std::to_string(i) + "\":{}";
        long_keys += (i ? ",\"" : "\"") + std::string(20, 'k') + std::to_string(i) + "\":null";
    }
    distinct_keys += "}";
    long_keys += "}";
    const std::vector<std::pair<std::string, std::string>> shapes = {
        {"numbers", repeat("[", "1", "]", 20000)},
        {"empty-objects", repeat("[", "{}", "]", 20000)},
        {"empty-arrays", repeat("[", "[]", "]", 20000)},
        {"short-texts", repeat("[", "\"\"", "]", 20000)},
        {"sixteen-character-texts", repeat("[", "\"" + std::string(16, 's') + "\"", "]", 20000)},
        {"literals", repeat("[", "true,null", "]", 10000)},
        {"one-member-objects", repeat("[", R"({"a":1})", "]", 10000)},
        {"distinct-keys", distinct_keys},
        {"long-keys", long_keys},
        {"nested", repeat("[", nest(60), "]", 500)},
        {"one-long-text", "\"" + std::string(200000, 't') + "\""},
    };
    for (const auto& [name, text] : shapes) {
        SCOPED_TRACE(name);
        const std::size_t before = vesk_test::heap_in_use();
        const auto parsed = parse_json_within(text, JsonLimits{});
        const std::size_t held = vesk_test::heap_in_use() - before;
        ASSERT_EQ(parsed.fault, JsonFault::kNone);
        EXPECT_LE(held, parsed.tree_bytes);
        EXPECT_LE(parsed.tree_bytes, 3 * held + 1024);
    }
}

TEST(JsonBudget, LargeTextsWaitForOneOfAsManyTurnsAsCores) {
    std::vector<std::unique_ptr<LargeParseTurn>> held;
    for (unsigned i = 0; i < LargeParseTurn::capacity(); ++i) {
        held.push_back(std::make_unique<LargeParseTurn>(std::chrono::milliseconds(0)));
        ASSERT_TRUE(held.back()->granted()) << i;
    }
    EXPECT_FALSE(LargeParseTurn(std::chrono::milliseconds(0)).granted());
    EXPECT_FALSE(LargeParseTurn(std::chrono::milliseconds(20)).granted());
    // A large text is refused as busy meanwhile; a small one is parsed at once.
    const std::string large = "[" + std::string(vesk_core::http::kLargeJsonTextBytes, ' ') + "1]";
    const JsonLimits no_wait{.wait_for_turn = std::chrono::milliseconds(0)};
    const auto busy = parse_json_within(large, no_wait);
    EXPECT_EQ(busy.fault, JsonFault::kBusy);
    // Told when to try again, in the text and in Retry-After alike (at least a second).
    EXPECT_EQ(busy.retry_after_seconds, 1u);
    try {
        vesk_core::http::parse_json_text(large, JsonLimits{.wait_for_turn = std::chrono::milliseconds(2500)});
        ADD_FAILURE() << "not refused";
    } catch (const vesk_core::ServerBusy& refused) {
        EXPECT_STREQ(refused.what(), "Too many large request bodies are being read; try again in 2 s.");
        EXPECT_EQ(refused.retry_after_seconds(), 2u);
    }
    EXPECT_EQ(parse_json_within("[1]", JsonLimits{}).fault, JsonFault::kNone);

    held.pop_back();
    EXPECT_TRUE(LargeParseTurn(std::chrono::milliseconds(0)).granted());
    EXPECT_EQ(parse_json_within(large, JsonLimits{}).fault, JsonFault::kNone);
}

}  // namespace
