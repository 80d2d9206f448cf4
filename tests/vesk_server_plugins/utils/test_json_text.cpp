#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "vesk_server_plugins/utils/json_text.hpp"

namespace {

using vesk_core::Json;
using vesk_server_plugins::utils::dumps;
using vesk_server_plugins::utils::JsonTextError;
using vesk_server_plugins::utils::loads;

TEST(JsonText, WritesTheOneStandardForm) {
    struct Case {
        Json value;
        const char* text;
    };
    const Case cases[] = {
        {Json::parse(R"({"b": 1, "a": [true, null, 2.5]})"), R"({"b": 1, "a": [true, null, 2.5]})"},
        {Json("caf\u00e9"), R"("caf\u00e9")"},
        {Json("\U0001F600"), R"("\ud83d\ude00")"},
        {Json("http://x/y?z=1"), R"("http://x/y?z=1")"},
        {Json("line\nquote\"back\\"), R"("line\nquote\"back\\")"},
        {Json::object(), "{}"},
        {Json::array(), "[]"},
        {Json(1.0), "1.0"},
        {Json(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {Json::array({std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}),
         "[Infinity, -Infinity]"},
        {Json{{"k\u00e9y", Json::array({std::numeric_limits<double>::quiet_NaN()})}}, R"({"k\u00e9y": [NaN]})"},
    };
    for (const auto& c : cases) EXPECT_EQ(dumps(c.value), c.text) << c.value.dump();
}

TEST(JsonText, ReadsBackWhatItWrites) {
    const Json value = Json::parse(R"({"s": "\u00fcber \ud83d\ude00 NaN Infinity", "n": [1, -2.25, 0], "o": {"x": null}})");
    EXPECT_EQ(loads(dumps(value)), value);

    const Json non_finite = loads("[NaN, Infinity, -Infinity, \"NaN\"]");
    EXPECT_TRUE(std::isnan(non_finite[0].get<double>()));
    EXPECT_EQ(non_finite[1].get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(non_finite[2].get<double>(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(non_finite[3], "NaN");
    // Number texts keep their meaning beside the words, however odd they are.
    const Json beside = loads("[-0e-31415926, NaN, 1e5, -Infinity, 7]");
    EXPECT_EQ(beside[0].get<double>(), 0.0);
    EXPECT_TRUE(std::isnan(beside[1].get<double>()));
    EXPECT_EQ(beside[2].get<double>(), 1e5);
    EXPECT_EQ(beside[4], 7);
}

TEST(JsonText, RefusesWhatIsNotJson) {
    for (const char* text : {"", "{", "nan", "NaNa", "[1NaN]", "[NaN1]", "[1,]", "\"a\" \"b\"", "\"\xff\""}) {
        EXPECT_THROW(loads(text), JsonTextError) << text;
    }
    EXPECT_THROW(dumps(Json("\xff")), std::invalid_argument);
    // Deeper than the answer reader's bound: refused before any tree is built, and the
    // refusal never quotes the text.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    EXPECT_THROW(loads(deep), JsonTextError);
    EXPECT_EQ(loads(std::string(1024, '[') + std::string(1024, ']')).dump().size(), 2048u);
    try {
        loads(R"({"access_token": "secret-abc")");
        ADD_FAILURE();
    } catch (const JsonTextError& error) {
        EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos) << error.what();
    }
}

}  // namespace
