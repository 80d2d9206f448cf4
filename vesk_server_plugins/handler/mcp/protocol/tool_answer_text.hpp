#pragma once
// The JSON-RPC text of a tools/call answer written in one pass over the tool's result. The
// result's structured content is serialised once: each piece the serialiser makes goes
// both to the structured copy and, escaped as a JSON string, to the answer's text content,
// which comes first in the answer. The bytes are those of
//   write_message(make_result(id, render_tool_result(result)), raw_id)
// without the copies of the result and the second serialisation that road makes.
#include <string>
#include <string_view>

#include "vesk_server_plugins/handler/mcp/protocol/tool.hpp"

namespace vesk_server_plugins::handler::mcp::protocol {

std::string write_tool_answer(const Json& id, std::string_view raw_id, const ToolResult& result);

}  // namespace vesk_server_plugins::handler::mcp::protocol
