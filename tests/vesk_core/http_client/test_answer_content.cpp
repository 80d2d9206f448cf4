// The one reader of outside successes: each kind of answer against each need, and the
// fault it reports to the road (which words it); a code run's lines without their end.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vesk_core/exception.hpp"
#include "vesk_core/helpers/json_text_read.hpp"
#include "vesk_core/http_client/answer_content.hpp"
#include "vesk_core/http_client/http_client.hpp"

namespace answer_content_test {
namespace {

using vesk_core::Json;
using namespace vesk_core::http_client;
using Kind = AnswerFault::Kind;

// The fault a road was told of, thrown as the road would throw its own error.
struct Told {
    AnswerFault fault;
};

AnswerFailure telling() {
    return [](const AnswerFault& fault) { throw Told{fault}; };
}

HttpResponse answered(long status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

TEST(AnswerContent, EachAnswerAgainstEachNeed) {
    const struct {
        long status;
        const char* body;
        AnswerNeeds needs;
        std::optional<Kind> fault;  // none: read
        Json value;
    } cases[] = {
        {204, "", AnswerNeeds::object, Kind::no_content, {}},
        {205, R"({"a":1})", AnswerNeeds::object, Kind::no_content, {}},  // a 205 has none, whatever came
        {200, "", AnswerNeeds::list, Kind::no_content, {}},
        {200, "null", AnswerNeeds::object, Kind::not_the_kind, {}},
        {200, "null", AnswerNeeds::object_or_list, Kind::not_the_kind, {}},
        {200, "[]", AnswerNeeds::object, Kind::not_the_kind, {}},
        {200, "{}", AnswerNeeds::list, Kind::not_the_kind, {}},
        {200, "\"text\"", AnswerNeeds::object_or_list, Kind::not_the_kind, {}},
        {200, "<html>", AnswerNeeds::object, Kind::unreadable, {}},
        {200, "[1]", AnswerNeeds::object_or_list, std::nullopt, Json::array({1})},
        {201, R"({"id":"x"})", AnswerNeeds::object, std::nullopt, Json{{"id", "x"}}},
        // A 202's status object is the JSON a route reads (statistics being computed).
        {202, "{}", AnswerNeeds::object, std::nullopt, Json::object()},
        {204, "", AnswerNeeds::nothing, std::nullopt, nullptr},
        {200, "", AnswerNeeds::nothing, std::nullopt, nullptr},
        {200, "null", AnswerNeeds::nothing, std::nullopt, nullptr},
        {200, R"({"kept":true})", AnswerNeeds::nothing, std::nullopt, Json{{"kept", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " '" + c.body + "' needs " + std::to_string(static_cast<int>(c.needs)));
        try {
            const Json value = read_answer(answered(c.status, c.body), c.needs, telling());
            EXPECT_FALSE(c.fault) << "read " << value.dump();
            EXPECT_EQ(value, c.value);
        } catch (const Told& told) {
            ASSERT_TRUE(c.fault) << "told " << static_cast<int>(told.fault.kind);
            EXPECT_EQ(told.fault.kind, *c.fault);
            EXPECT_EQ(told.fault.status, c.status);
            EXPECT_EQ(told.fault.needs, c.needs);
            EXPECT_EQ(told.fault.error != nullptr, *c.fault == Kind::unreadable);
        }
    }
}

TEST(AnswerContent, ADownloadHasNoBytesIn202Or204Or205ButAnEmpty200IsAnEmptyFile) {
    for (const long status : {202L, 204L, 205L}) {
        EXPECT_TRUE(holds_no_content(status, AnswerNeeds::bytes)) << status;
        EXPECT_THROW(require_content(status, AnswerNeeds::bytes, telling()), Told) << status;
        EXPECT_THROW(require_content(answered(status, "bytes"), AnswerNeeds::bytes, telling()), Told) << status;
    }
    for (const long status : {200L, 203L, 206L}) {
        EXPECT_FALSE(holds_no_content(status, AnswerNeeds::bytes, 0)) << status;
        EXPECT_NO_THROW(require_content(answered(status, ""), AnswerNeeds::bytes, telling())) << status;
    }
    EXPECT_FALSE(holds_no_content(204, AnswerNeeds::nothing, 0));
}

TEST(AnswerContent, ARoadThatDoesNotThrowLeavesTheNeutral502) {
    try {
        read_answer(answered(204, ""), AnswerNeeds::object, [](const AnswerFault&) {});
        ADD_FAILURE() << "read";
    } catch (const vesk_core::OutsideAnswerError& error) {
        EXPECT_EQ(error.status_code(), 502);
    }
}

TEST(AnswerContent, ARunsLinesNeedTheLineThatEndsIt) {
    const auto ends = [](const Json& line) { return line.is_object() && line.value("type", "") == "end"; };
    const struct {
        long status;
        const char* body;
        std::optional<Kind> fault;
        std::size_t lines;
    } cases[] = {
        {200, "", Kind::no_content, 0},
        {204, "", Kind::no_content, 0},
        {200, "null", Kind::no_end, 0},
        {200, "{}\n\n", Kind::no_end, 0},
        {200, "{\"type\":\"out\"}\n", Kind::no_end, 0},
        {200, "{\"type\":\"out\"}\nnot json\n{\"type\":\"end\"}\n", Kind::unreadable, 0},
        {200, "{\"type\":\"out\"}\n\n{\"type\":\"end\"}", std::nullopt, 2},
        {200, "{\"type\":\"end\"}\n{\"type\":\"out\"}\n", std::nullopt, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        try {
            const auto lines = read_answer_lines(answered(c.status, c.body), ends, telling());
            EXPECT_FALSE(c.fault);
            EXPECT_EQ(lines.size(), c.lines);
        } catch (const Told& told) {
            ASSERT_TRUE(c.fault) << "told " << static_cast<int>(told.fault.kind);
            EXPECT_EQ(told.fault.kind, *c.fault);
        }
    }
}

}  // namespace
}  // namespace answer_content_test
