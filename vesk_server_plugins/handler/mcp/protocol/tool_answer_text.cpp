#include "vesk_server_plugins/handler/mcp/protocol/tool_answer_text.hpp"

#include "vesk_core/helpers/json_text_write.hpp"
#include "vesk_core/threading/call_budget.hpp"

namespace vesk_server_plugins::handler::mcp::protocol {

std::string write_tool_answer(const Json& id, std::string_view raw_id, const ToolResult& result) {
    std::string written;
    if (!result.structured_text) written = vesk_core::helpers::json_text(result.structured);
    const std::string& structured = result.structured_text ? *result.structured_text : written;
    // Both copies (the text content and the structured one) are held for the call, with
    // what its walks keep: counted before the answer grows to hold them.
    vesk_core::threading::keep_answer_bytes(2 * structured.size());
    std::string answer = R"({"jsonrpc":"2.0","id":)";
    if (!raw_id.empty() && id.is_number()) answer += raw_id;
    else vesk_core::helpers::append_json_text(answer, id);
    // Quotes and backslashes are the only bytes the text copy adds, at most one per byte, so
    // three times the structured content and the fixed members bound the rest of the answer:
    // it grows once, past the id.
    answer.reserve(answer.size() + 3 * structured.size() + 128);
    answer += R"(,"result":{"content":[{"type":"text","text":")";
    vesk_core::helpers::append_json_text_escaped(answer, structured);
    answer += R"("}],"structuredContent":)";
    answer += structured;
    answer += result.is_error ? R"(,"isError":true}})" : R"(,"isError":false}})";
    return answer;
}

}  // namespace vesk_server_plugins::handler::mcp::protocol
