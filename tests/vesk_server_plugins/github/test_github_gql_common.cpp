// The GraphQL vocabulary and the small shared helpers: dates, page arguments, counts.
#include <gtest/gtest.h>

#include "vesk_core/exception.hpp"
#include "vesk_server_plugins/github/gql/common.hpp"
#include "vesk_server_plugins/github/gql/exception.hpp"
#include "vesk_server_plugins/github/helper/common.hpp"

namespace github_gql_common_test {
namespace {

using vesk_core::Json;
namespace gql = vesk_server_plugins::github::gql;
namespace helper = vesk_server_plugins::github::helper;

TEST(GithubDates, DateTimeTextsBecomeUtcSeconds) {
    const std::pair<const char*, const char*> cases[] = {
        {"2025-02-02", "2025-02-02T00:00:00Z"},
        {"2025-02-02T00:00:00", "2025-02-02T00:00:00Z"},
        {"2025-02-02T00:00:00Z", "2025-02-02T00:00:00Z"},
        {"2025-02-02T10:30:00+07:00", "2025-02-02T03:30:00Z"},
        {"2025-02-01T23:30:00-02:00", "2025-02-02T01:30:00Z"},
        {"2025-02-02T23:59:59.999", "2025-02-02T23:59:59Z"},
        {"2025-02-02Z", "2025-02-02T00:00:00Z"},
    };
    for (const auto& [text, utc] : cases) EXPECT_EQ(gql::to_datetime_string(text), utc) << text;
    for (const char* bad : {"2025/02/02", "", " 2025-02-02", "2025-02-02 "}) {
        try {
            gql::to_datetime_string(bad);
            ADD_FAILURE() << bad;
        } catch (const vesk_core::ValueError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("Unsupported datetime format: ") + bad);
        }
    }
    // An impossible date in the date form fails with the reader's own words.
    try {
        gql::to_datetime_string("2025-13-02");
        ADD_FAILURE();
    } catch (const vesk_core::ValueError& error) {
        EXPECT_EQ(std::string(error.what()).find("Unsupported"), std::string::npos);
    }
}

TEST(GithubDates, TheLenientReaderFallsBackToTheDefault) {
    const auto fallback = helper::DateTime::parse("2000-01-01");
    EXPECT_EQ(helper::parse_date(nullptr, fallback), fallback);
    EXPECT_EQ(helper::parse_date("2025-02-02T10:00:00Z")->zone, "+00:00");
    EXPECT_EQ(helper::parse_date("2025-02-02T10:00:00")->zone, "");
    EXPECT_EQ(helper::parse_date("2025-02-02 10:00:00"), helper::parse_date("2025-02-02T10:00:00"));
    EXPECT_EQ(helper::parse_date("2025-02-02"), helper::DateTime::parse("2025-02-02T00:00:00"));
    for (const Json& odd : {Json(""), Json("Tuesday"), Json(42), Json::array()}) {
        EXPECT_EQ(helper::parse_date(odd, fallback), fallback) << odd.dump();
    }
    EXPECT_FALSE(helper::convert_to_datetime(std::nullopt));
    EXPECT_FALSE(helper::convert_to_datetime(""));
    EXPECT_EQ(helper::convert_to_datetime("2025-02-02T00:00:00Z")->zone, "Z");
    EXPECT_THROW(helper::convert_to_datetime("yesterday"), vesk_core::ValueError);
}

TEST(GithubPageQuery, CursorsAreGraphqlStringLiterals) {
    EXPECT_EQ(gql::construct_page_query(false, 100, std::nullopt), ", first: 100");
    EXPECT_EQ(gql::construct_page_query(false, 30, ""), ", first: 30");
    EXPECT_EQ(gql::construct_page_query(false, 30, "Y3Vy"), ", first: 30, after: \"Y3Vy\"");
    EXPECT_EQ(gql::construct_page_query(true, 5, "Y3Vy"), ", last: 5, before: \"Y3Vy\"");
    EXPECT_EQ(gql::construct_page_query(true, 5, std::string("a\"b\\c\nd\x01", 8)),
              ", last: 5, before: \"a\\\"b\\\\c\\nd\\u0001\"");
}

TEST(GithubGraphqlErrors, AResultWithoutErrorsPasses) {
    EXPECT_NO_THROW(gql::handle_graphql_error(Json{{"data", nullptr}}));
    EXPECT_NO_THROW(gql::handle_graphql_error(Json{{"data", Json::object()}, {"errors", Json::array()}}));
    const gql::GraphQLError bare("x");
    EXPECT_EQ(bare.status_code(), 400);
    EXPECT_TRUE(bare.extra_info().is_null());
}

TEST(GithubCounts, ValuesAreCountedMostFirstWithTheirRepositories) {
    const auto items = Json::parse(R"([
        {"author": "ann", "repository": "b/x"}, {"author": "bob"}, {"author": "ann", "repository": "a/y"},
        {"author": "cid", "repository": "b/x"}, {"author": "bob"}, {"author": null}, {"author": []},
        {"author": ["dee", "dee"], "repository": "c/z"}, {"author": "Ann", "repository": "b/x"},
        {"author": "ann", "repository": "b/x"}])");
    const auto counted = helper::count_items(items, "author");
    std::vector<std::string> order;
    for (const auto& [name, _] : counted.items()) order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"ann", "bob", "dee", "cid", "Ann"}));
    EXPECT_EQ(counted["ann"], (Json{{"total_items", 3}, {"repositories", {"a/y", "b/x"}}}));
    EXPECT_EQ(counted["bob"], (Json{{"total_items", 2}, {"repositories", Json::array()}}));
    EXPECT_EQ(counted["dee"], (Json{{"total_items", 2}, {"repositories", {"c/z"}}}));
    EXPECT_EQ(helper::count_items(Json::array(), "author"), Json::object());
    EXPECT_EQ(helper::count_items(Json::parse(R"([{"assignee": "x"}])"), "author"), Json::object());
    EXPECT_EQ(helper::count_items(Json::parse(R"([{"author": null}])"), "author"), Json::object());
}

}  // namespace
}  // namespace github_gql_common_test
