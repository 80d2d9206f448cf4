// The budget JSON text is parsed within: the fault found for each way past it, the
// value tree never built past it, and the turns large texts wait for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vesk_core/http/json_body.hpp"
#include "vesk_core/http/large_parse_turn.hpp"

namespace {

using vesk_core::http::JsonFault;
using vesk_core::http::JsonLimits;
using vesk_core::http::LargeParseTurn;
using vesk_core::http::parse_json_within;

std::string nest(std::size_t levels, const std::string& inside = "") {
    return std::string(levels, '[') + inside + std::string(levels, ']');
}

TEST(JsonBudget, EachWayPastTheBudgetHasItsFault) {
    const JsonLimits limits{.max_depth = 4, .max_values = 10};
    struct Case {
        std::string name, text;
        JsonFault fault;
    };
    const std::vector<Case> cases = {
        {"ten-values", "[1,2,3,4,5,6,7,8,9]", JsonFault::kNone},
        {"keys-are-not-values", R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9})", JsonFault::kNone},
        {"eleven-values", "[1,2,3,4,5,6,7,8,9,0]", JsonFault::kTooManyValues},
        // Few commas, many values: found by the parse itself.
        {"values-without-commas", "[" + nest(3) + "," + nest(3) + "," + nest(3) + "," + nest(3) + "]",
         JsonFault::kTooManyValues},
        {"depth-at-limit", nest(4), JsonFault::kNone},
        {"too-deep", nest(5), JsonFault::kTooDeep},
        {"too-deep-in-objects", R"({"a":{"b":{"c":{"d":{}}}}})", JsonFault::kTooDeep},
        {"brackets-in-strings", R"(["[[[[[,,,,,,,,,,,"])", JsonFault::kNone},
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
    }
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
    EXPECT_EQ(parse_json_within(large, JsonLimits{.wait_for_turn = std::chrono::milliseconds(0)}).fault,
              JsonFault::kBusy);
    EXPECT_EQ(parse_json_within("[1]", JsonLimits{}).fault, JsonFault::kNone);

    held.pop_back();
    EXPECT_TRUE(LargeParseTurn(std::chrono::milliseconds(0)).granted());
    EXPECT_EQ(parse_json_within(large, JsonLimits{}).fault, JsonFault::kNone);
}

}  // namespace
