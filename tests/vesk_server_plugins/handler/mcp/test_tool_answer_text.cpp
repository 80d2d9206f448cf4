#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vesk_server_plugins/handler/mcp/protocol/dispatcher.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/message_text.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/tool_answer_text.hpp"

namespace protocol = vesk_server_plugins::handler::mcp::protocol;
using vesk_core::Json;

namespace {

// The one-pass writer against the road it replaces: the result rendered as a JSON tree,
// wrapped in the message, and the whole written again.
std::string through_the_tree(const Json& id, std::string_view raw_id, const protocol::ToolResult& result) {
    return protocol::write_message(protocol::make_result(id, protocol::render_tool_result(result)), raw_id);
}

TEST(ToolAnswerText, WritesTheBytesOfTheTreeRoad) {
    const std::vector<Json> contents{
        Json::object(),
        Json{{"data", Json::array()}, {"meta", nullptr}},
        Json{{"data", {{"title", "a \"quoted\" \\ back\\slash"}, {"body", "line\nbreak\ttab\r\x01\x1f end"}}}},
        Json{{"data", "Grüße 東京 \xF0\x9F\x98\x80 \x7f"}},
        Json{{"data", "broken \xC3 byte and \xFF\xFE"}},  // invalid UTF-8 is replaced alike
        Json{{"data", {1.5, -0.0, 1e300, 0.1, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::min()}}},
        Json{{"data", {{"nested", {{"deeper", {{"k\"ey", {true, false, nullptr}}}}}}}}, {"meta", {{"page", 2}}}},
        Json{{"error", "Invalid API key."}},
    };
    struct Id {
        Json value;
        std::string raw;
    };
    const std::vector<Id> ids{{1, ""}, {18446744073709551615ULL, "18446744073709551616"}, {0, "-0"},
                              {"text-id", ""}, {nullptr, ""}, {Json::array(), "7"}};
    for (const auto& content : contents) {
        for (const bool is_error : {false, true}) {
            for (const auto& id : ids) {
                protocol::ToolResult result;
                result.structured = content;
                result.is_error = is_error;
                EXPECT_EQ(protocol::write_tool_answer(id.value, id.raw, result), through_the_tree(id.value, id.raw, result))
                    << content.dump(-1, ' ', false, Json::error_handler_t::replace) << " id " << id.raw;
            }
        }
    }
}

TEST(ToolAnswerText, TextContentIsTheStructuredContentAsAString) {
    protocol::ToolResult result;
    result.structured = Json{{"data", {{"say", "\"hi\" \\o/"}}}, {"meta", nullptr}};
    const Json answer = Json::parse(protocol::write_tool_answer(3, "", result));
    const Json& body = answer.at("result");
    EXPECT_EQ(Json::parse(body.at("content").at(0).at("text").get<std::string>()), result.structured);
    EXPECT_EQ(body.at("structuredContent"), result.structured);
    EXPECT_FALSE(body.at("isError").get<bool>());
}

}  // namespace
