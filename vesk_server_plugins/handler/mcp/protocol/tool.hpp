#pragma once
// What the protocol layer needs of tools: their descriptions for tools/list and a way to
// call one by name. The server keeps the tools; the dispatcher only talks to this
// interface, so the protocol can be exercised without any server or HTTP.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vesk_core/helpers/json_types.hpp"
#include "vesk_core/http/background_tasks.hpp"
#include "vesk_core/redaction/without_secrets.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/headers.hpp"

namespace vesk_server_plugins::handler::mcp::protocol {

using vesk_core::Json;

// What a tool call knows of the request that carried it. `headers` is null when the
// call came without a request (a test, an in-process caller). Work a tool hands to
// `after_response` runs once the answer has been sent; without it, the tool runs such
// work itself after its answer is made.
struct CallContext {
    const HeaderList* headers = nullptr;
    vesk_core::http::BackgroundTasks* after_response = nullptr;
};

// A tool's answer: a JSON object, which callers receive both as structured content and
// as its JSON text. `is_error` marks an answer that reports a failure.
struct ToolResult {
    Json structured = Json::object();
    // The structured content already written as compact JSON text; when set, it is the
    // content and `structured` is not read.
    std::optional<std::string> structured_text;
    bool is_error = false;

    // A failed call's result: {"error": message}, marked as an error. The message may quote
    // an outside service: it leaves without the call's secrets.
    static ToolResult error(std::string message) {
        ToolResult result;
        if (auto hidden = vesk_core::redaction::secrets_hidden(message)) message = std::move(*hidden);
        result.structured = Json{{"error", std::move(message)}};
        result.is_error = true;
        return result;
    }
};

using ToolFunction = std::function<ToolResult(const Json& arguments, const CallContext& context)>;

struct ToolDefinition {
    std::string name;
    std::optional<std::string> description;
    Json input_schema = Json{{"type", "object"}, {"properties", Json::object()}};
    ToolFunction function;
};

// Tools in registration order; the protocol layer reads them as one consistent snapshot.
class ToolRegistry {
public:
    virtual ~ToolRegistry() = default;
    // The body of a tools/list result ({"tools": [...]}).
    virtual Json list_tools() const = 0;
    // The tool of that name, or null. The pointer keeps the tool alive for the call even
    // when tools are added meanwhile.
    virtual std::shared_ptr<const ToolDefinition> find_tool(const std::string& name) const = 0;
};

}  // namespace vesk_server_plugins::handler::mcp::protocol
