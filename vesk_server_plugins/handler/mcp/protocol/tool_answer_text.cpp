#include "vesk_server_plugins/handler/mcp/protocol/tool_answer_text.hpp"

#include <cstring>
#include <memory>

namespace vesk_server_plugins::handler::mcp::protocol {
namespace {

// Takes the serialiser's output as it comes: `raw` gets it as it is, `escaped` as the
// inside of a JSON string. Compact JSON text holds no control character (the serialiser
// escapes those within strings), so only quotes and backslashes need escaping again.
class TwoCopies final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    TwoCopies(std::string& raw, std::string& escaped) : raw_(raw), escaped_(escaped) {}

    void write_character(char c) override {
        raw_.push_back(c);
        if (c == '"' || c == '\\') escaped_.push_back('\\');
        escaped_.push_back(c);
    }
    void write_characters(const char* s, std::size_t length) override {
        raw_.append(s, length);
        const char* end = s + length;
        while (s < end) {
            const char* special = s;
            while (special < end && *special != '"' && *special != '\\') ++special;
            escaped_.append(s, static_cast<std::size_t>(special - s));
            if (special == end) break;
            escaped_.push_back('\\');
            escaped_.push_back(*special);
            s = special + 1;
        }
    }

private:
    std::string& raw_;
    std::string& escaped_;
};

}  // namespace

std::string write_tool_answer(const Json& id, std::string_view raw_id, const ToolResult& result) {
    std::string answer = R"({"jsonrpc":"2.0","id":)";
    if (!raw_id.empty() && id.is_number()) answer += raw_id;
    else answer += id.dump(-1, ' ', false, Json::error_handler_t::replace);
    answer += R"(,"result":{"content":[{"type":"text","text":")";
    std::string structured;
    nlohmann::detail::serializer<Json> serializer(std::make_shared<TwoCopies>(structured, answer), ' ',
                                                  Json::error_handler_t::replace);
    serializer.dump(result.structured, /*pretty_print=*/false, /*ensure_ascii=*/false, /*indent_step=*/0);
    answer.reserve(answer.size() + structured.size() + 64);
    answer += R"("}],"structuredContent":)";
    answer += structured;
    answer += result.is_error ? R"(,"isError":true}})" : R"(,"isError":false}})";
    return answer;
}

}  // namespace vesk_server_plugins::handler::mcp::protocol
