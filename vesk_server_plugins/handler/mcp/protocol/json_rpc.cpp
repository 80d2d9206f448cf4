#include "vesk_server_plugins/handler/mcp/protocol/json_rpc.hpp"

namespace vesk_server_plugins::handler::mcp::protocol {
namespace {

// MCP narrows JSON-RPC: an id is a string or a number, never null.
bool is_valid_id(const Json& id) { return id.is_string() || id.is_number(); }

}  // namespace

Message parse_message(const Json& value) {
    if (!value.is_object()) {
        throw JsonRpcError(error_code::kInvalidRequest, "Invalid Request: a message must be a JSON object");
    }
    const auto id_it = value.find("id");
    const bool has_id = id_it != value.end();
    Json id = has_id && is_valid_id(*id_it) ? *id_it : Json(nullptr);

    const auto version = value.find("jsonrpc");
    if (version == value.end() || !version->is_string() || version->get_ref<const std::string&>() != "2.0") {
        throw JsonRpcError(error_code::kInvalidRequest, "Invalid Request: \"jsonrpc\" must be \"2.0\"", id);
    }
    if (has_id && !is_valid_id(*id_it)) {
        throw JsonRpcError(error_code::kInvalidRequest, "Invalid Request: \"id\" must be a string or a number");
    }

    Message message;
    const auto method = value.find("method");
    if (method != value.end()) {
        if (!method->is_string()) {
            throw JsonRpcError(error_code::kInvalidRequest, "Invalid Request: \"method\" must be a string", id);
        }
        const auto params = value.find("params");
        if (params != value.end()) {
            if (!params->is_object() && !params->is_array()) {
                throw JsonRpcError(error_code::kInvalidRequest,
                                   "Invalid Request: \"params\" must be an object or an array", id);
            }
            message.params = *params;
        }
        message.kind = has_id ? MessageKind::kRequest : MessageKind::kNotification;
        message.method = method->get<std::string>();
        message.id = std::move(id);
        return message;
    }

    const bool has_result = value.contains("result");
    const bool has_error = value.contains("error");
    if (has_id && has_result != has_error) {
        message.kind = MessageKind::kResponse;
        message.id = std::move(id);
        return message;
    }
    throw JsonRpcError(error_code::kInvalidRequest,
                       "Invalid Request: not a request, a notification or a response", id);
}

Json make_result(const Json& id, Json result) {
    Json message = Json::object();
    message["jsonrpc"] = "2.0";
    message["id"] = id;
    message["result"] = std::move(result);
    return message;
}

Json make_error(const Json& id, int code, const std::string& text, const Json& data) {
    Json error = Json::object();
    error["code"] = code;
    error["message"] = text;
    if (!data.is_null()) error["data"] = data;
    Json message = Json::object();
    message["jsonrpc"] = "2.0";
    message["id"] = id;
    message["error"] = std::move(error);
    return message;
}

Json make_error(const JsonRpcError& error) { return make_error(error.id(), error.code(), error.what(), error.data()); }

}  // namespace vesk_server_plugins::handler::mcp::protocol
