// A value's JSON written straight from it is the text of its JSON tree, for every kind of
// member; which types keep every key in snake case; and a handler's typed data, kept as
// its value, gives the same JSON when asked for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vesk_core/helpers/json_text_write.hpp"
#include "vesk_server_plugins/handler/handler_result.hpp"
#include "vesk_server_plugins/handler/model.hpp"

namespace vesk_server_plugins::handler {
namespace {

namespace m = model;
using vesk_core::Json;

enum class Shade { LIGHT, DEEP_BLUE };
// The unnamed argument only carries the type; the texts here are what the JSON shows for each
// value.
constexpr auto describe_enum(Shade) {
    return m::enumeration<Shade>(m::value(Shade::LIGHT, "light"), m::value(Shade::DEEP_BLUE, "deep_blue"));
}

struct Leaf {
    std::string name;
    std::optional<double> weight;
    // Has to follow the members: a static member's initializer sees only what the class has
    // declared above it.
    static constexpr auto fields = m::fields(m::field(&Leaf::name, "name"), m::field(&Leaf::weight, "weight"));
};

struct Count {
    std::int64_t count = 0;
    static constexpr auto fields = m::fields(m::field(&Count::count, "count"));
};

// Gathers many kinds of member in one model. Its keys and those of Leaf and Count are all snake
// case, and the tests below rely on it: a camel-case key, a Json or a map member would make
// writes_snake_keys false.
struct Everything {
    std::string text;
    bool flag = false;
    std::int64_t whole = 0;
    std::uint32_t small = 0;
    double real = 0;
    m::DateTime when;
    std::optional<std::string> maybe;
    std::optional<Leaf> leaf;
    std::vector<Leaf> leaves;
    // vector<bool> hands out proxy objects instead of bool references, so its elements are a case
    // of their own.
    std::vector<bool> flags;
    std::vector<std::optional<std::int64_t>> numbers;
    std::variant<Leaf, Count> either;
    Shade shade = Shade::LIGHT;
    std::vector<std::vector<std::string>> nested;
    static constexpr auto fields = m::fields(
        m::field(&Everything::text, "text"), m::field(&Everything::flag, "flag"), m::field(&Everything::whole, "whole"),
        m::field(&Everything::small, "small"), m::field(&Everything::real, "real"), m::field(&Everything::when, "when"),
        m::field(&Everything::maybe, "maybe"), m::field(&Everything::leaf, "leaf"),
        m::field(&Everything::leaves, "leaves"), m::field(&Everything::flags, "flags"),
        m::field(&Everything::numbers, "numbers"), m::field(&Everything::either, "either"),
        m::field(&Everything::shade, "shade"), m::field(&Everything::nested, "nested"));
};

// The keys inside extra are known only at run time, so the type alone can't promise snake case.
struct WithJson {
    Json extra;
    static constexpr auto fields = m::fields(m::field(&WithJson::extra, "extra"));
};

struct Camel {
    std::string groupName;
    static constexpr auto fields = m::fields(m::field(&Camel::groupName, "groupName"));
};

struct HoldsCamel {
    std::optional<Camel> inner;
    static constexpr auto fields = m::fields(m::field(&HoldsCamel::inner, "inner"));
};

struct WithMap {
    std::map<std::string, int> counts;
    static constexpr auto fields = m::fields(m::field(&WithMap::counts, "counts"));
};

// Gives a model with its defaults at index 0 and one with edge values at index 1, which a test
// below picks by number.
std::vector<Everything> samples() {
    Everything plain;
    Everything full;
    // Covers two-byte UTF-8, characters JSON must escape and a byte that is never valid UTF-8. The
    // space after \x01 matters: without it the first letter of the next word would be read as
    // another hex digit.
    full.text = "caf\xc3\xa9 \"q\" \\ \n\t\x01 and a bad byte \xff";
    full.flag = true;
    // The smallest 64-bit value can't be written as one literal, since 9223372036854775808 does
    // not fit in a long long before the minus applies.
    full.whole = -9223372036854775807LL - 1;
    full.small = 4294967295U;
    full.real = 0.1;
    full.when = *m::DateTime::parse("2024-03-04T09:59:00.123456+05:30");
    full.maybe = "";
    full.leaf = Leaf{"leaf", 1e300};
    full.leaves = {Leaf{"a", std::nullopt}, Leaf{"b", -0.0}, Leaf{"c", 2.5}};
    full.flags = {true, false};
    full.numbers = {1, std::nullopt, -2};
    full.either = Count{7};
    full.shade = Shade::DEEP_BLUE;
    full.nested = {{}, {"x", "y"}};
    return {plain, full};
}

TEST(ModelJsonWrite, WritesTheTextOfTheModelsJson) {
    for (const auto& value : samples()) {
        // The prefix shows that the writer appends to the string and keeps what was there.
        std::string written = "prefix";
        m::write_json_value(written, value);
        EXPECT_EQ(written, "prefix" + vesk_core::helpers::json_text(m::model_to_json(value)));
    }
    // NaN and infinity have no JSON number form, and 5e-324 is the smallest positive double. The
    // test asks only that both ways of writing agree.
    for (const double odd : {std::nan(""), double(INFINITY), 5e-324}) {
        const Leaf leaf{"odd", odd};
        std::string text;
        m::write_json_value(text, leaf);
        EXPECT_EQ(text, vesk_core::helpers::json_text(m::model_to_json(leaf)));
    }
    const std::vector<std::optional<Everything>> list = {std::nullopt, samples()[1]};
    std::string written;
    m::write_json_value(written, list);
    EXPECT_EQ(written, vesk_core::helpers::json_text(m::to_json(list)));
    // Types without a form of their own are written from their JSON.
    const WithJson with_json{Json{{"someKey", {1, "two", nullptr}}}};
    written.clear();
    m::write_json_value(written, with_json);
    EXPECT_EQ(written, R"({"extra":{"someKey":[1,"two",null]}})");
}

TEST(ModelJsonWrite, OnlyTypesWithSnakeCaseKeysEverywhereKeepTheirKeys) {
    EXPECT_TRUE(m::writes_snake_keys<Everything>());
    EXPECT_TRUE((m::writes_snake_keys<std::vector<std::optional<Leaf>>>()));
    EXPECT_TRUE(m::writes_snake_keys<std::string>());
    EXPECT_FALSE(m::writes_snake_keys<Camel>());
    EXPECT_FALSE(m::writes_snake_keys<HoldsCamel>());
    EXPECT_FALSE((m::writes_snake_keys<std::vector<HoldsCamel>>()));
    // One alternative with a camel-case key is enough to fail the whole union.
    EXPECT_FALSE((m::writes_snake_keys<std::variant<Leaf, Camel>>()));
    EXPECT_FALSE(m::writes_snake_keys<WithJson>());
    EXPECT_FALSE(m::writes_snake_keys<WithMap>());
    EXPECT_FALSE(m::writes_snake_keys<Json>());
}

TEST(ModelJsonWrite, TypedDataGivesItsJsonWhenAskedForIt) {
    auto typed = to_handler_result(std::make_pair(samples(), Json{{"page", 1}}));
    ASSERT_TRUE(typed.has_typed_data());
    std::string written;
    // Has to come before data(): that call ends the typed state, as the second has_typed_data
    // check shows.
    typed.write_data(written);
    const Json expected = m::to_json(samples());
    EXPECT_EQ(written, vesk_core::helpers::json_text(expected));
    EXPECT_EQ(typed.data(), expected);
    EXPECT_FALSE(typed.has_typed_data());
    EXPECT_EQ(typed.meta(), (Json{{"page", 1}}));

    // Copies of a result share its typed data: the first to ask does not take it from the other.
    const auto shared = to_handler_result(samples());
    const HandlerResult copy = shared;
    EXPECT_EQ(copy.data(), m::to_json(samples()));
    EXPECT_EQ(shared.data(), m::to_json(samples()));

    // A camel-case key rules out typed data here, and a value that is already JSON is not kept as
    // typed data either.
    EXPECT_FALSE(to_handler_result(std::vector<Camel>{{"A"}}).has_typed_data());
    EXPECT_FALSE(to_handler_result(Json{{"a", 1}}).has_typed_data());
}

}  // namespace
}  // namespace vesk_server_plugins::handler
