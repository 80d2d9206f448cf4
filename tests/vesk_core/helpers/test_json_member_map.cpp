// Objects large enough to use the member index behave as the scanning map did: order of
// insertion, later duplicates overwrite in place, erasing keeps the others' order, and
// every member stays findable after the positions shift.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core {
namespace {

constexpr int kMembers = 5000;

std::string key(int i) { return "k" + std::to_string(i); }

// The members' keys in order.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [name, value] : object.items()) keys.push_back(name);
    return keys;
}

TEST(JsonMemberMap, ParsedObjectKeepsOrderAndFindsEveryMember) {
    std::string text = "{";
    for (int i = kMembers - 1; i >= 0; --i) text += "\"" + key(i) + "\":" + std::to_string(i) + (i > 0 ? "," : "");
    text += "}";
    const Json parsed = Json::parse(text);

    ASSERT_EQ(parsed.size(), static_cast<std::size_t>(kMembers));
    EXPECT_EQ(parsed.begin().key(), key(kMembers - 1));
    EXPECT_EQ(parsed.dump(), text);  // same order, so the same text
    for (int i = 0; i < kMembers; ++i) {
        ASSERT_TRUE(parsed.contains(key(i))) << i;
        EXPECT_EQ(parsed.at(key(i)), i);
        EXPECT_EQ(*parsed.find(key(i)), i);
    }
    EXPECT_FALSE(parsed.contains("k-1"));
    EXPECT_EQ(parsed.find(std::string_view("absent")), parsed.end());
}

TEST(JsonMemberMap, LaterDuplicateWinsAtTheFirstPosition) {
    // Duplicates of a member read before the index exists and of one read after it.
    std::string text = R"({"first": 1)";
    for (int i = 0; i < 100; ++i) text += ",\"" + key(i) + "\":" + std::to_string(i);
    text += R"(, "first": "again", "k50": "fifty", "last": true, "first": "final"})";
    const Json parsed = Json::parse(text);

    EXPECT_EQ(parsed.size(), 102u);
    EXPECT_EQ(parsed.begin().key(), "first");
    EXPECT_EQ(parsed["first"], "final");
    EXPECT_EQ(keys_of(parsed)[51], "k50");
    EXPECT_EQ(parsed["k50"], "fifty");
    EXPECT_EQ(keys_of(parsed).back(), "last");
}

TEST(JsonMemberMap, EraseKeepsOrderAndLookupsOfShiftedMembers) {
    Json object = Json::object();
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
        object[key(i)] = i;
        expected.push_back(key(i));
    }
    EXPECT_EQ(object.erase("k10"), 1u);
    EXPECT_EQ(object.erase("k10"), 0u);
    object.erase(object.find("k0"));
    // A range in the middle: k100 ... k149.
    auto from = object.begin();
    while (from.key() != "k100") ++from;
    auto to = from;
    for (int i = 0; i < 50; ++i) ++to;
    object.erase(from, to);
    std::erase_if(expected, [](const std::string& k) {
        const int i = std::stoi(k.substr(1));
        return i == 10 || i == 0 || (i >= 100 && i < 150);
    });
    object["k10"] = "back at the end";
    expected.push_back("k10");

    EXPECT_EQ(keys_of(object), expected);
    for (int i = 1; i < 200; ++i) {
        const bool erased = i >= 100 && i < 150;
        EXPECT_EQ(object.contains(key(i)), !erased) << i;
        if (!erased && i != 10) {
            EXPECT_EQ(object[key(i)], i);
        }
    }
    EXPECT_EQ(object["k10"], "back at the end");
}

// Growing an object moves the members' values: a large value added early is not copied
// again each time the member list doubles (it once was, at every doubling, so binding
// or parsing an object with megabytes in its first member copied them several times).
TEST(JsonMemberMap, GrowingKeepsEachValueInPlaceInsteadOfCopyingIt) {
    Json object = Json::object();
    object["results"] = Json::array({Json{{"deep", Json::array({1, 2, 3})}}});
    const auto* held = object["results"].get_ptr<Json::array_t*>();
    for (int i = 0; i < 100; ++i) object[key(i)] = i;
    object.get_ref<Json::object_t&>().reserve(1000);
    EXPECT_EQ(object["results"].get_ptr<Json::array_t*>(), held);
    EXPECT_EQ(object["results"][0]["deep"], Json::array({1, 2, 3}));
    EXPECT_EQ(object.begin().key(), "results");
    EXPECT_EQ(object[key(99)], 99);
    EXPECT_EQ(object.size(), 101u);

    const Json parsed = Json::parse(R"({"user": {"login": "octocat"}, "a": 1, "b": 2, "c": 3, "d": 4, "e": 5})");
    EXPECT_EQ(parsed.dump(), R"({"user":{"login":"octocat"},"a":1,"b":2,"c":3,"d":4,"e":5})");
}

TEST(JsonMemberMap, CopiesUpdatesAndComparisonsStayIndependentAndOrdered) {
    Json original = Json::object();
    for (int i = 0; i < 50; ++i) original[key(i)] = i;
    Json copy = original;
    copy["k7"] = "changed";
    copy["extra"] = 1;
    EXPECT_EQ(original["k7"], 7);
    EXPECT_FALSE(original.contains("extra"));
    EXPECT_EQ(copy["k7"], "changed");

    Json patch = Json::object();
    for (int i = 40; i < 60; ++i) patch[key(i)] = -i;
    original.update(patch);
    EXPECT_EQ(original.size(), 60u);
    EXPECT_EQ(original["k45"], -45);
    EXPECT_EQ(keys_of(original)[59], "k59");

    // Equality follows order, as it did.
    EXPECT_NE(Json::parse(R"({"a":1,"b":2})"), Json::parse(R"({"b":2,"a":1})"));
    EXPECT_EQ(Json::parse(original.dump()), original);

    original.clear();
    original["again"] = 1;
    EXPECT_EQ(original.size(), 1u);
    EXPECT_TRUE(original.contains("again"));
    EXPECT_FALSE(original.contains("k1"));
}

}  // namespace
}  // namespace vesk_core
