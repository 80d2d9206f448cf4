// The answer reader gives what Json::parse gives, value kinds included, up to its depth
// bound; whatever it cannot read is one error that names the fault and the member path,
// never the JSON library's words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk_core/helpers/json_text_read.hpp"

namespace vesk_core::helpers {
namespace {

// The text of a value with each number's kind spelled out, so that an unsigned 1 and a
// signed 1 (equal to Json's operator==) tell apart.
std::string typed(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            std::string out = "{";
            for (const auto& [key, member] : value.items()) out += Json(key).dump() + ":" + typed(member) + ",";
            return out + "}";
        }
        case Json::value_t::array: {
            std::string out = "[";
            for (const auto& item : value) out += typed(item) + ",";
            return out + "]";
        }
        case Json::value_t::number_unsigned: return "u" + value.dump();
        case Json::value_t::number_integer: return "i" + value.dump();
        case Json::value_t::number_float: return "f" + value.dump();
        default: return value.dump();
    }
}

TEST(JsonTextRead, ReadsWhatJsonParseReads) {
    std::string wide = "{";
    for (int i = 0; i < 300; ++i) wide += "\"k" + std::to_string(299 - i) + "\":[" + std::to_string(i) + ",\"v\"],";
    wide += "\"k7\":\"again\"}";
    // As deep as the bound allows: bare lists (the tape's road), objects holding a value
    // and a -0 (the tree road's).
    const std::size_t levels = kMaxJsonTextDepth;
    const std::string deep = std::string(levels, '[') + std::string(levels, ']');
    std::string deep_objects;
    for (std::size_t i = 0; i < levels; ++i) deep_objects += "{\"a\":";
    deep_objects += "-0" + std::string(levels, '}');
    const std::vector<std::string> texts = {
        "null", "true", "false", "0", "-0", "-0.0", "0.0", "1", "-1", "1.0", "1e2", "-1.5E-3", "[-0]", "{\"a\": -0 }", "[1,-0,2]", "\"-0\"", "[\"x-0\", 0]",
        "9223372036854775807", "9223372036854775808", "18446744073709551615", "18446744073709551616",
        "-9223372036854775808", "-9223372036854775809", "0.1", "3.141592653589793238462643383279",
        R"("")", R"("caf\u00e9 \ud83d\ude00 \"q\" \\ \/ \b\f\n\r\t")", "\"caf\xc3\xa9\"",
        R"({"a":1,"b":{"c":[1,2,{"d":null}]},"a":2})", R"([[],{},[{}],""])", " \n\t{ \"x\" : [ 1 , 2 ] } \r\n",
        "\xef\xbb\xbf{\"bom\":1}", wide, deep, deep_objects,
        R"({"data":{"repository":{"issues":{"nodes":[{"id":"I_1","number":1,"title":"T","closedAt":null,
            "labels":{"nodes":[{"name":"bug","color":"d73a4a","isDefault":true}]}}],
            "pageInfo":{"hasNextPage":false,"endCursor":"Y3Vyc29yOjE="}}}}})",
    };
    for (const auto& text : texts) {
        EXPECT_EQ(typed(read_json_text(text)), typed(Json::parse(text))) << text.substr(0, 80);
    }
}

TEST(JsonTextRead, RefusesWhatJsonParseRefusesNamingTheFaultAndThePlace) {
    using Fault = UnreadableJson::Fault;
    struct Case {
        std::string text;
        Fault fault;
        std::string message;
    };
    const std::string too_deep = std::string(kMaxJsonTextDepth + 1, '[') + std::string(kMaxJsonTextDepth + 1, ']');
    const std::string issue_number = R"({"data":{"repository":{"issues":{"nodes":[{"id":"I_1","number":1e400}]}}}})";
    const std::vector<Case> cases = {
        {"", Fault::kNotJson, "not JSON at the top level"},
        {" ", Fault::kNotJson, "not JSON at the top level"},
        {"<html>ok</html>", Fault::kNotJson, "not JSON at the top level"},
        {"{", Fault::kNotJson, "not JSON at the top level"},
        {"[1,]", Fault::kNotJson, "not JSON at [1]"},
        {R"({"a":})", Fault::kNotJson, "not JSON at a"},
        {R"({"a":1,})", Fault::kNotJson, "not JSON at the top level"},
        {"{'a':1}", Fault::kNotJson, "not JSON at the top level"},
        {"nul", Fault::kNotJson, "not JSON at the top level"},
        {"01", Fault::kNotJson, "not JSON at the top level"},
        {"1.", Fault::kNotJson, "not JSON at the top level"},
        {"+1", Fault::kNotJson, "not JSON at the top level"},
        {"[1] 2", Fault::kNotJson, "not JSON at the top level"},
        {"\"open", Fault::kNotJson, "not JSON at the top level"},
        {R"("\ud800")", Fault::kNotJson, "not JSON at the top level"},
        {R"({"a":["\udc00x"]})", Fault::kNotJson, "not JSON at a[0]"},
        {"\"tab\there\"", Fault::kNotJson, "not JSON at the top level"},
        {R"("\x")", Fault::kNotJson, "not JSON at the top level"},
        {"NaN", Fault::kNotJson, "not JSON at the top level"},
        {"[1,2", Fault::kNotJson, "not JSON at [2]"},
        {"\"\xff\"", Fault::kNotUtf8, "invalid UTF-8 at the top level"},
        {"\"\xc3\"", Fault::kNotUtf8, "invalid UTF-8 at the top level"},
        {"{\"name\":\"caf\xc3\x28\"}", Fault::kNotUtf8, "invalid UTF-8 at name"},
        {"[\xff]", Fault::kNotUtf8, "invalid UTF-8 at [0]"},
        {"1e400", Fault::kNumberOutOfRange, "a number out of range at the top level"},
        {"[-1e400]", Fault::kNumberOutOfRange, "a number out of range at [0]"},
        {issue_number, Fault::kNumberOutOfRange,
         "a number out of range at data.repository.issues.nodes[0].number"},
        {"[" + std::string(1000, '9') + "e999]", Fault::kNumberOutOfRange, "a number out of range at [0]"},
        {too_deep, Fault::kTooDeep,
         "nested deeper than 1024 levels at [0][0][0][0][0][0][0][0]...[0][0][0]"},
        // The same text with a -0 goes the slower road first; the answer is the same.
        {"[-0," + too_deep + "]", Fault::kTooDeep, "nested deeper than 1024 levels at [1][0][0][0][0][0][0][0]...[0][0][0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        if (c.fault != Fault::kTooDeep) {
            EXPECT_FALSE(Json::accept(c.text)) << "Json::parse refuses it as well";
        }
        try {
            (void)read_json_text(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const UnreadableJson& error) {
            EXPECT_EQ(error.fault(), c.fault);
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.status_code(), 502);
        }
    }
}

// A place is shown, never the data: long keys are cut at a character, long paths keep
// their ends, and the texts stay valid UTF-8 (they are written into JSON answers).
TEST(JsonTextRead, ThePlaceOfAFaultShowsShortKeysAndNoValues) {
    const std::string long_key = std::string(63, 'k') + "\xc3\xa9" + std::string(100, 'x');
    std::string path_of_twenty;
    for (int i = 0; i < 20; ++i) path_of_twenty += "{\"m" + std::to_string(i) + "\":";
    path_of_twenty += "1e400" + std::string(20, '}');
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"{\"" + long_key + "\":1e999}", "a number out of range at " + std::string(63, 'k') + "..."},
        {path_of_twenty, "a number out of range at m0.m1.m2.m3.m4.m5.m6.m7...m17.m18.m19"},
        {R"({"secret-value":[1,2,{"token":"gho_abc", "n": -1e400}]})",
         "a number out of range at secret-value[2].n"},
    };
    for (const auto& c : cases) {
        try {
            (void)read_json_text(c.text);
            ADD_FAILURE() << "accepted " << c.text.substr(0, 40);
        } catch (const UnreadableJson& error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.message().find("gho_abc"), std::string::npos);
            EXPECT_EQ(error.fault_text(), "a number out of range");
            EXPECT_NO_THROW((void)Json(error.message()).dump());
        }
    }
}

// The bound is what keeps recursion off the stack: a text far past it is refused without
// being built, and the deepest tree it lets through is copied, written, compared and
// destroyed (all recursive in nlohmann's type) within a thread's stack, also under ASan.
TEST(JsonTextRead, AHundredThousandLevelsAreRefusedAndTheDeepestTreeReadIsSafeToUse) {
    const std::size_t hostile = 100'000;
    const std::string arrays = std::string(hostile, '[') + std::string(hostile, ']');
    std::string objects;
    for (std::size_t i = 0; i < hostile; ++i) objects += "{\"a\":";
    objects += "1" + std::string(hostile, '}');
    for (const std::string* text : std::vector<const std::string*>{&arrays, &objects}) {
        try {
            (void)read_json_text(*text);
            ADD_FAILURE() << "accepted";
        } catch (const UnreadableJson& error) {
            EXPECT_EQ(error.fault(), UnreadableJson::Fault::kTooDeep);
        }
    }

    std::string deepest;  // objects and lists in turn, kMaxJsonTextDepth levels in all
    for (std::size_t i = 0; i < kMaxJsonTextDepth / 2; ++i) deepest += "{\"a\":[";
    deepest += "\"leaf\"";
    for (std::size_t i = 0; i < kMaxJsonTextDepth / 2; ++i) deepest += "]}";
    const Json read = read_json_text(deepest);
    const Json copy = read;  // NOLINT(performance-unnecessary-copy-initialization): the copy is the test
    EXPECT_EQ(copy, read);
    EXPECT_EQ(copy.dump(), deepest);
}

}  // namespace
}  // namespace vesk_core::helpers
