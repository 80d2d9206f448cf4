#include "vesk_server_plugins/handler/mcp/server/http_mount.hpp"

#include "vesk_core/http/json_limits.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/headers.hpp"
#include "vesk_server_plugins/handler/mcp/protocol/json_rpc.hpp"

namespace vesk_server_plugins::handler::mcp::server {

vesk_core::http::Response to_http_response(transport::HttpReply reply) {
    std::string content_type;
    for (const auto& [name, value] : reply.headers) {
        if (protocol::header_name_equals(name, "Content-Type")) content_type = value;
    }
    auto response = vesk_core::http::Response::plain(std::move(reply.body), reply.status, std::move(content_type));
    for (auto& [name, value] : reply.headers) {
        if (!protocol::header_name_equals(name, "Content-Type")) response.set_header(std::move(name), std::move(value));
    }
    return response;
}

void mount_streamable_http(vesk_core::http::HttpApplication& app, const std::string& mount_path,
                           std::shared_ptr<const McpServer> server, KeyCheck has_key) {
    const auto endpoint = [server, has_key = std::move(has_key)](vesk_core::http::Request& request) {
        const bool keyed = !has_key || has_key(request.headers());
        return to_http_response(server->handle_http(
            {request.method(), request.headers(), request.body(), &request.background_tasks(), keyed}));
    };
    // A caller without a key has the small JSON budget, which no larger body fits: it is
    // refused as the transport refuses such a body, the body dropped as it is read (not
    // kept or charged), and the connection serves on as before.
    vesk_core::http::HeadGuard key_guard;
    if (has_key) {
        key_guard = [has_key, limits = app.settings().json_limits().without_key()](
                        const vesk_core::http::Request& head) -> std::optional<vesk_core::http::HeadRefusal> {
            if (head.method() != "POST" || has_key(head.headers())) return std::nullopt;
            return vesk_core::http::HeadRefusal{to_http_response(transport::json_too_large_error(limits)), true};
        };
    }
    // What the host refuses on this endpoint (no room for a body, an Expect it cannot meet, a
    // body late or malformed) is a JSON-RPC error too, as the transport's own refusals after
    // the body are; its id is not known, so it is null.
    const vesk_core::http::RefusalForm as_json_rpc_error = [](int status, std::string_view detail) {
        return to_http_response(transport::transport_error(status, protocol::error_code::kServerError, std::string(detail)));
    };
    const std::string path = mount_path + kStreamableHttpPath;
    for (const char* method : {"POST", "GET", "DELETE"}) {
        app.add_endpoint(method, path, endpoint, key_guard, as_json_rpc_error);
    }
}

}  // namespace vesk_server_plugins::handler::mcp::server
