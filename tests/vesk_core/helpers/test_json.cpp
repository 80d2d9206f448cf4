#include <gtest/gtest.h>

#include "vesk_core/helpers/json.hpp"

namespace vesk_core::helpers {
namespace {

TEST(SnakeCase, RewritesEveryKeyForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"userId", "user_id"},
        {"PascalCase", "pascal_case"},
        {"HTTPServer", "http_server"},
        {"getHTTPResponse", "get_http_response"},
        {"userID", "user_id"},
        {"ID", "id"},
        {"HTML5Parser", "html5_parser"},
        {"version2Name", "version2_name"},
        {"address1", "address1"},
        {"already_snake", "already_snake"},
        {"CONSTANT_NAME", "constant_name"},
        {"Mixed_Snake", "mixed_snake"},
        {"__private", "__private"},
        {"kebab-case-key", "kebab_case_key"},
        {"space key", "space_key"},
        {"Content-Type", "content_type"},
        {"", ""},
        {"caf\xC3\xA9Name", "caf\xC3\xA9_name"},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(to_snake_case(key), expected) << key;
}

TEST(SnakeCase, ConvertsKeysAtEveryDepthButNeverValues) {
    const Json data = Json::parse(R"({"userName": "keepThisValue",
        "repoList": [{"fullName": "a/b", "ownerInfo": {"loginName": "x"}}, "plainString", [{"innerKey": 1}]],
        "count": 3})");
    const Json expected = Json::parse(R"({"user_name": "keepThisValue",
        "repo_list": [{"full_name": "a/b", "owner_info": {"login_name": "x"}}, "plainString", [{"inner_key": 1}]],
        "count": 3})");
    EXPECT_EQ(convert_keys_to_snake_case(data), expected);
    EXPECT_EQ(convert_keys_to_snake_case(Json::array({1, "a"})), Json::array({1, "a"}));
    EXPECT_EQ(convert_keys_to_snake_case(Json("camelCase")), Json("camelCase"));
}

TEST(SnakeCase, CollidingKeysKeepTheFirstPlaceAndTheLastValue) {
    const Json data = Json::parse(R"({"userId": 1, "other": 2, "user_id": 3})");
    const Json converted = convert_keys_to_snake_case(data);
    EXPECT_EQ(converted.dump(), R"({"user_id":3,"other":2})");
}

// Maps keyed by data keep their keys; the rest of the answer, also below such a map, is
// snake-cased as ever.
TEST(SnakeCase, MarkedDataKeyMapsKeepTheirKeys) {
    const Json data = Json::parse(R"({"totalCount": 2,
        "summaries": {"In Progress": {"itemCount": 1}, "Done": {"itemCount": 1}},
        "items": [{"byLogin": {"AnnB": 1}}, {"byLogin": {"BobC": 2}, "otherMap": {"KeyX": 0}}],
        "perRepo": {"a/b": {"Contributors": {"Zed": 1}}}})");
    Json converted = data;
    convert_keys_to_snake_case_in_place(converted, {"summaries", "items.byLogin", "perRepo", "perRepo.*.Contributors"});
    EXPECT_EQ(converted, Json::parse(R"({"total_count": 2,
        "summaries": {"In Progress": {"item_count": 1}, "Done": {"item_count": 1}},
        "items": [{"by_login": {"AnnB": 1}}, {"by_login": {"BobC": 2}, "other_map": {"key_x": 0}}],
        "per_repo": {"a/b": {"contributors": {"Zed": 1}}}})"));

    Json languages = Json::parse(R"({"JavaScript": 10, "C++": 3, "Objective-C": 1})");
    convert_keys_to_snake_case_in_place(languages, {""});
    EXPECT_EQ(languages, Json::parse(R"({"JavaScript": 10, "C++": 3, "Objective-C": 1})"));

    Json unmarked = Json::parse(R"({"JavaScript": 10})");
    convert_keys_to_snake_case_in_place(unmarked, {});
    EXPECT_EQ(unmarked, Json::parse(R"({"java_script": 10})"));
}

TEST(FilterJson, SelectsDotPathsKeepingSourceOrder) {
    const Json data = Json::parse(R"({
        "id": 7, "title": "T", "user": {"login": "ann", "id": 1, "site": {"url": "u", "kind": "k"}},
        "labels": [{"name": "bug", "color": "red"}, {"color": "blue"}, "stray", [{"name": "nested"}]],
        "empty": null})");
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"title"}, R"({"title":"T"})"},
        {{"title", "id"}, R"({"id":7,"title":"T"})"},  // source order, not path order
        {{"user.login"}, R"({"user":{"login":"ann"}})"},
        {{"user.site.url", "user.id"}, R"({"user":{"id":1,"site":{"url":"u"}}})"},
        {{"user", "user.login"}, R"({"user":{"login":"ann","id":1,"site":{"url":"u","kind":"k"}}})"},
        {{"user.login", "user"}, R"({"user":{"login":"ann","id":1,"site":{"url":"u","kind":"k"}}})"},
        {{"labels.name"}, R"({"labels":[{"name":"bug"},{},[{"name":"nested"}]]})"},
        {{"missing"}, R"({})"},
        {{"title.deeper"}, R"({})"},
        {{"user.missing"}, R"({"user":{}})"},
        {{"empty"}, R"({"empty":null})"},
        {{"", "a..b", ".title"}, R"({})"},
    };
    for (const auto& [paths, expected] : cases) {
        EXPECT_EQ(filter_json(data, paths).dump(), expected) << testing::PrintToString(paths);
    }
}

TEST(FilterJson, ListsAndScalarsAtTheTop) {
    const Json list = Json::parse(R"([{"a": 1, "b": 2}, {"b": 3}, 5])");
    EXPECT_EQ(filter_json(list, {"b"}).dump(), R"([{"b":2},{"b":3}])");
    EXPECT_EQ(filter_json(Json(5), {"a"}), Json(nullptr));
    EXPECT_EQ(filter_json(list, {}), list);
}

TEST(ToDict, PassesJsonThroughAndMakesBytesText) {
    const Json model = Json::parse(R"({"a": [1, {"b": null}]})");
    EXPECT_EQ(to_dict(model), model);
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"", ""},
        {std::string("\xFF\xFE", 2), "//4="},
        {std::string("\x00\x01", 2), std::string("\x00\x01", 2)},  // NUL is valid UTF-8
        {"\xC0\xAF", "wK8="},                                     // overlong '/'
        {"\xED\xA0\x80", "7aCA"},                                 // a UTF-16 surrogate
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(to_dict(bytes), Json(expected));
    EXPECT_EQ(to_dict(std::vector<std::uint8_t>{0xFF}), Json("/w=="));
    EXPECT_EQ(to_dict("literal"), Json("literal"));
}

TEST(DumpsAscii, WritesTheSpacedAsciiForm) {
    const std::pair<Json, const char*> cases[] = {
        {Json::parse(R"({"b": 1, "a": [true, null, 1.5, "x/y"]})"), R"({"b": 1, "a": [true, null, 1.5, "x/y"]})"},
        {Json("caf\xC3\xA9"), R"("caf\u00e9")"},
        {Json("\xF0\x9F\x98\x80"), R"("\ud83d\ude00")"},
        {Json("tab\tquote\"back\\\x01"), R"("tab\tquote\"back\\\u0001")"},
        {Json::array(), "[]"},
        {Json::object(), "{}"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(dumps_ascii(value), expected);
    EXPECT_THROW(dumps_ascii(Json(std::string("\xFF"))), std::invalid_argument);
}

}  // namespace
}  // namespace vesk_core::helpers
