#pragma once
// The two header tests of the streamable transport: what the client accepts back, and
// whether what it sent is JSON.
#include <optional>
#include <string_view>

namespace vesk_server_plugins::handler::mcp::transport {

enum class ReplyFormat { kJson, kEventStream };

// JSON when the Accept header admits it (or is absent), an event stream when it admits
// only that, nullopt when it admits neither. Entries with q=0 are refusals.
std::optional<ReplyFormat> choose_reply_format(std::optional<std::string_view> accept);

// Whether a Content-Type value names application/json (parameters such as charset allowed).
bool is_json_content_type(std::optional<std::string_view> content_type);

}  // namespace vesk_server_plugins::handler::mcp::transport
