// Dict merge, cache values, MIME table and the domain of an address.
#include <cmath>
#include <limits>
#include <map>
#include <unordered_set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "vesk_server_plugins/common/cache.hpp"
#include "vesk_server_plugins/common/dict.hpp"
#include "vesk_server_plugins/common/email.hpp"
#include "vesk_server_plugins/common/mimetypes.hpp"

namespace {

using vesk_core::Json;
using namespace vesk_server_plugins::common;

TEST(CombineDictRecursive, FirstWinsAndNestedObjectsMerge) {
    struct Case {
        const char* first;
        const char* second;
        const char* merged;
    };
    const Case cases[] = {
        {R"({"a": 1})", R"({"a": 2})", R"({"a": 1})"},
        {R"({"s": {"p": true}})", R"({"s": {"p": false, "q": 11}})", R"({"s": {"p": true, "q": 11}})"},
        {R"({"k": [1, 2]})", R"({"k": {"x": 1}})", R"({"k": [1, 2]})"},
        {R"({"k": {"x": 1}})", R"({"k": [1, 2]})", R"({"k": {"x": 1}})"},
        {R"({"k": [1]})", R"({"k": [2]})", R"({"k": [1]})"},
        {R"({"b": 1, "a": 2})", R"({"z": 3, "a": 9, "c": 4})", R"({"b": 1, "a": 2, "z": 3, "c": 4})"},
        {R"({"x": 1})", R"({})", R"({"x": 1})"},
        {R"({})", R"({"y": {"n": 1}, "x": 2})", R"({"y": {"n": 1}, "x": 2})"},
        {R"({"d": {"e": {"f": 1}}})", R"({"d": {"e": {"g": 2}, "h": 3}})", R"({"d": {"e": {"f": 1, "g": 2}, "h": 3}})"},
    };
    for (const auto& c : cases) {
        const Json first = Json::parse(c.first);
        const Json second = Json::parse(c.second);
        const Json merged = combine_dict_recursive(first, second);
        EXPECT_EQ(merged.dump(), Json::parse(c.merged).dump()) << c.first << " + " << c.second;
        EXPECT_EQ(first, Json::parse(c.first)) << "first argument changed";
        EXPECT_EQ(second, Json::parse(c.second)) << "second argument changed";
    }
    EXPECT_THROW(combine_dict_recursive(Json::array(), Json::object()), std::invalid_argument);
    EXPECT_THROW(combine_dict_recursive(Json::object(), Json(nullptr)), std::invalid_argument);
}

TEST(CacheValues, TextStaysTextAndEverythingElseIsJson) {
    struct Case {
        Json value;
        const char* stored;
        Json read_back;
    };
    const Case cases[] = {
        {Json("processing"), "processing", Json("processing")},
        {Json(nullptr), "null", Json(nullptr)},
        {Json("123"), "123", Json(123)},  // text that is JSON comes back as that value
        {Json("true"), "true", Json(true)},
        {Json("\"quoted\\u00e9\""), "\"quoted\\u00e9\"", Json("quoted\u00e9")},
        {Json(""), "", Json("")},
        {Json::parse(R"({"b": [1, 2.5], "a": "\u00fc"})"), R"({"b": [1, 2.5], "a": "\u00fc"})",
         Json::parse(R"({"b": [1, 2.5], "a": "\u00fc"})")},
        {Json(false), "false", Json(false)},
        {Json(-7), "-7", Json(-7)},
    };
    for (const auto& c : cases) {
        const std::string stored = serialize_cache_data(c.value);
        EXPECT_EQ(stored, c.stored) << c.value.dump();
        const Json read = deserialize_cache_data(stored);
        EXPECT_EQ(read.dump(), c.read_back.dump()) << c.stored;
    }
    const Json nan = deserialize_cache_data(serialize_cache_data(Json::array({std::numeric_limits<double>::quiet_NaN()})));
    EXPECT_TRUE(std::isnan(nan[0].get<double>()));
    EXPECT_THROW(deserialize_cache_data("\xc3\x28"), std::invalid_argument);
}

TEST(MimeTypeTable, MembersAreTheirStringsAndAliasesAreTheSameMember) {
    EXPECT_EQ(MimeTypes::members().size(), 57u);
    EXPECT_EQ(&MimeTypes::MD, &MimeTypes::MARKDOWN);
    EXPECT_EQ(MimeTypes::MD.name(), "MARKDOWN");
    EXPECT_EQ(&MimeTypes::JPG, &MimeTypes::JPEG);
    EXPECT_EQ(&MimeTypes::RB, &MimeTypes::RUBY);
    EXPECT_TRUE(MimeTypes::DB == "application/octet-stream");
    EXPECT_EQ(fmt::format("mimeType='{}'", MimeTypes::GOOGLE_DOCS), "mimeType='application/vnd.google-apps.document'");
    EXPECT_EQ(MimeTypes::from_value("text/x-c++src"), &MimeTypes::CPP);
    EXPECT_EQ(MimeTypes::from_value("text/unknown"), nullptr);

    std::map<std::string_view, int, std::less<>> by_type{{MimeTypes::MARKDOWN, 1}};
    by_type[MimeTypes::MD] = 2;
    by_type[MimeTypes::GOOGLE_DOCS] = 3;
    EXPECT_EQ(by_type.size(), 2u);
    EXPECT_EQ(by_type.at("text/markdown"), 2);
    EXPECT_EQ(by_type.at("application/vnd.google-apps.document"), 3);

    std::unordered_set<std::string_view> values;
    for (const MimeType* member : MimeTypes::members()) {
        EXPECT_EQ(std::hash<MimeType>{}(*member), std::hash<std::string_view>{}(member->value()));
        values.insert(member->value());
    }
    EXPECT_EQ(values.size(), 57u) << "two members share a MIME string";
}

TEST(EmailDomain, TextAfterTheOnlyAt) {
    struct Case {
        const char* address;
        std::optional<std::string> domain;
    };
    const Case cases[] = {
        {"ann@Example.COM ", "Example.COM "},
        {"no-at-sign", std::nullopt},
        {"a@b@c", std::nullopt},
        {"ends@", ""},
        {"@starts.example", "starts.example"},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_domain_from_an_email_address(c.address), c.domain) << c.address;
}

}  // namespace
