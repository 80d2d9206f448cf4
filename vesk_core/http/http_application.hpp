#pragma once
// The host's HTTP application: a table of endpoints (method + path template -> handler)
// served over HTTP/1.1 by EventServer (event_server.hpp).
//
// - Endpoints may be added at any time, also while requests are being served; a request
//   sees the table as it was when the request arrived. Adding the same method and path
//   template again replaces the earlier handler.
// - Path templates are literal segments and whole-segment parameters:
//   "/connectors/github/integrations/{user_identifier}". Literal paths win over
//   templates; templates are tried in the order they were first added.
// - No endpoint for the path: 404 {"detail": "Not Found"}; the path exists for other
//   methods: 405 {"detail": "Method Not Allowed"} (in the path's refusal form, below) with
//   an Allow header. HEAD falls back to the GET endpoint.
// - Whatever a handler throws is answered by error_response() (error_responses.hpp).
// - An endpoint may have a head guard, which judges a request from its head alone (the
//   API key): the engine asks it before it reads a large body (check_head), so a caller
//   the guard refuses sends no more than a small part of one.
// - An endpoint may have a refusal form: how the refusals the host makes for it are written
//   (refusal()), so that every answer on an MCP endpoint is a JSON-RPC error.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vesk_core/http/request.hpp"
#include "vesk_core/http/response.hpp"
#include "vesk_core/http/server_settings.hpp"

namespace vesk_core::http {

using Handler = std::function<Response(Request&)>;
// The answer a request gets from its head alone (the route's refusal of a caller without a
// valid key). Sent at once and the connection closed, unless after_dropped_body: then the body
// is read to its end without being kept and the answer sent after it, the connection serving
// on (the road's answer to a whole request, which a pipelining caller reads before its next).
struct HeadRefusal {
    Response answer;
    bool after_dropped_body = false;
};
// The refusal, or none when the body may be read. What it throws is answered as a handler's.
using HeadGuard = std::function<std::optional<HeadRefusal>(const Request& head)>;
// How an endpoint answers a refusal with `status` and `detail` that the host makes for it,
// not its handler: the engine's once the request's head names the endpoint (no room for its
// body, an Expect it cannot meet, a body late or malformed) and the host's before the
// handler runs. Without one: {"detail": detail}.
using RefusalForm = std::function<Response(int status, std::string_view detail)>;

struct EndpointInfo {
    std::string method;
    std::string path_template;
};

struct NewEndpoint {
    std::string method;
    std::string path_template;
    Handler handler;
    HeadGuard head_guard;  // may be empty: every head passes
    RefusalForm refusal_form;  // may be empty: {"detail": ...}
};

class EndpointTable;
class EventServer;

class HttpApplication {
public:
    explicit HttpApplication(ServerSettings settings = {});
    ~HttpApplication();  // stops serving and lets background tasks finish (within the stop's grace)
    HttpApplication(const HttpApplication&) = delete;
    HttpApplication& operator=(const HttpApplication&) = delete;

    // method: GET, POST, PUT, PATCH, DELETE, HEAD or OPTIONS (any case). A template that
    // does not start with '/' or has a malformed parameter throws std::invalid_argument.
    void add_endpoint(std::string_view method, std::string_view path_template, Handler handler,
                      HeadGuard head_guard = {}, RefusalForm refusal_form = {});
    // Adds many at once, as one change that requests see whole (a plug-in's loaded
    // tools); a bad entry throws and adds none of them.
    void add_endpoints(std::vector<NewEndpoint> endpoints);

    // The endpoints in the order they were first added.
    std::vector<EndpointInfo> endpoints() const;

    // Runs one request through the table and the error edge without the network (for
    // in-process callers and tests); background tasks stay in the request.
    Response handle(Request& request) const;
    // The answer `head` (a request without its body) gets before its body is read: the
    // 404 or 405 it will get whatever its body, or its endpoint's head guard's refusal.
    // None: the body may be read.
    std::optional<HeadRefusal> check_head(const Request& head) const;
    // The refusal with `status` and `detail` of a request to `method` `path`, in its
    // endpoint's refusal form, or {"detail": detail}.
    Response refusal(std::string_view method, std::string_view path, int status, std::string_view detail) const;

    // Binds host:port (port 0 picks a free port) and returns the bound port; throws
    // std::runtime_error when the address cannot be bound.
    int bind(const std::string& host, int port);
    // Serves on the bound socket until stop(); returns afterwards.
    void run();
    // bind() then run().
    void serve(const std::string& host, int port);
    // bind() then run() on a thread of its own; returns the port once the server accepts
    // connections. stop() (or destruction) joins that thread.
    int start(const std::string& host, int port);
    // Stops accepting, lets open requests finish and makes run() return. Requests and
    // background tasks still running kStopGrace (stop_grace.hpp) later are abandoned:
    // their outside calls are refused. Safe to call from any thread (a signal-waiting
    // thread), before run() or more than once.
    void stop();

    const ServerSettings& settings() const noexcept { return settings_; }

private:
    ServerSettings settings_;
    std::unique_ptr<EndpointTable> table_;
    std::unique_ptr<BackgroundRunner> background_;
    std::unique_ptr<EventServer> server_;
    std::atomic<bool> stop_requested_{false};
    std::thread serve_thread_;
    std::mutex lifecycle_mutex_;
};

}  // namespace vesk_core::http
