// The fast answer reader gives what Json::parse gives, value kinds included, and fails
// where it fails with the same error.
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
    std::string deep;
    for (int i = 0; i < 1100; ++i) deep += "[";
    for (int i = 0; i < 1100; ++i) deep += "]";
    const std::vector<std::string> texts = {
        "null", "true", "false", "0", "-0", "-0.0", "0.0", "1", "-1", "1.0", "1e2", "-1.5E-3", "[-0]", "{\"a\": -0 }", "[1,-0,2]", "\"-0\"", "[\"x-0\", 0]",
        "9223372036854775807", "9223372036854775808", "18446744073709551615", "18446744073709551616",
        "-9223372036854775808", "-9223372036854775809", "0.1", "3.141592653589793238462643383279",
        R"("")", R"("caf\u00e9 \ud83d\ude00 \"q\" \\ \/ \b\f\n\r\t")", "\"caf\xc3\xa9\"",
        R"({"a":1,"b":{"c":[1,2,{"d":null}]},"a":2})", R"([[],{},[{}],""])", " \n\t{ \"x\" : [ 1 , 2 ] } \r\n",
        "\xef\xbb\xbf{\"bom\":1}", wide, deep,
        R"({"data":{"repository":{"issues":{"nodes":[{"id":"I_1","number":1,"title":"T","closedAt":null,
            "labels":{"nodes":[{"name":"bug","color":"d73a4a","isDefault":true}]}}],
            "pageInfo":{"hasNextPage":false,"endCursor":"Y3Vyc29yOjE="}}}}})",
    };
    for (const auto& text : texts) {
        EXPECT_EQ(typed(read_json_text(text)), typed(Json::parse(text))) << text.substr(0, 80);
    }
}

TEST(JsonTextRead, RefusesWhatJsonParseRefusesWithItsError) {
    const std::vector<std::string> texts = {
        "", " ", "{", "[1,]", R"({"a":})", "{'a':1}", "nul", "01", "1.", "+1", "[1] 2", "\"open",
        "\"\xff\"", "\"\xc3\"", R"("\ud800")", R"("\udc00x")", "\"tab\there\"", R"("\x")", "NaN", "[1,2", "1e400", "[-1e400]",
    };
    for (const auto& text : texts) {
        std::string expected;
        try {
            const Json parsed = Json::parse(text);
            ADD_FAILURE() << "Json::parse accepted " << text;
        } catch (const Json::exception& error) {
            expected = error.what();
        }
        try {
            const Json read = read_json_text(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const Json::exception& error) {
            EXPECT_EQ(error.what(), expected) << text;
        }
    }
}

}  // namespace
}  // namespace vesk_core::helpers
