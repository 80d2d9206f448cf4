#pragma once
// The JSON-RPC text of a tools/call answer with the tool's result serialised once: the
// structured copy is written, and the answer's text content (which comes first in the
// answer) is those same bytes escaped as a JSON string. The bytes are those of
//   write_message(make_result(id, render_tool_result(result)), raw_id)
// without the copies of the result and the second serialisation that road makes.
//
// The two copies are charged to the call's budget of kept bytes (keep_answer_bytes); past
// it OutsideAnswerError is thrown before they are written.
#include <string>
#include <string_view>

#include "vesk_server_plugins/handler/mcp/protocol/tool.hpp"

namespace vesk_server_plugins::handler::mcp::protocol {

std::string write_tool_answer(const Json& id, std::string_view raw_id, const ToolResult& result);

}  // namespace vesk_server_plugins::handler::mcp::protocol
