/*
 * Routes each HTTP request through the endpoint table and turns every outcome, exceptions
 * included, into a Response, while owning the server that calls back into it. The server reaches
 * this class by three callbacks: handle for a whole request, check_head for a head whose body is
 * still unread, and refusal for answers the engine makes itself. All three look the endpoint up in
 * the same table. Starting and stopping share a stop flag, which is never cleared here, and a
 * mutex that guards the serving thread.
 */
#include "vesk_core/http/http_application.hpp"

#include <chrono>
#include <stdexcept>
#include <string>

#include "vesk_core/http/endpoint_table.hpp"
#include "vesk_core/http/error_responses.hpp"
#include "vesk_core/http/event_server.hpp"

namespace vesk_core::http {

// The server is given a reference to the background runner and callbacks that capture this, so the
// runner and table are built before it and the object must stay at one address.
HttpApplication::HttpApplication(ServerSettings settings)
    : settings_(settings),
      table_(std::make_unique<EndpointTable>()),
      background_(std::make_unique<BackgroundRunner>(settings.background_threads)),
      server_(std::make_unique<EventServer>(
          settings, [this](Request& request) { return handle(request); }, *background_,
          [this](const Request& head) { return check_head(head); },
          [this](std::string_view method, std::string_view path, int status, std::string_view detail) {
              return refusal(method, path, status, detail);
          })) {}

// Order matters: serving stops first, then the server is destroyed while the runner it refers to
// still exists, and only then is the runner shut down.
HttpApplication::~HttpApplication() {
    stop();
    server_.reset();  // its last answers may still hand background tasks over
    background_->shutdown();
}

void HttpApplication::add_endpoint(std::string_view method, std::string_view path_template, Handler handler,
                                   HeadGuard head_guard, RefusalForm refusal_form) {
    table_->add(method, path_template, std::move(handler), std::move(head_guard), std::move(refusal_form));
}

void HttpApplication::add_endpoints(std::vector<NewEndpoint> endpoints) { table_->add_all(std::move(endpoints)); }

std::vector<EndpointInfo> HttpApplication::endpoints() const { return table_->endpoints(); }

Response HttpApplication::handle(Request& request) const {
    try {
        auto match = table_->match(request.method(), request.path());
        switch (match.outcome) {
            case EndpointTable::Outcome::NotFound: return detail_response(404, "Not Found");
            case EndpointTable::Outcome::MethodNotAllowed: {
                // Both the pointer and the function it points to are tested, since calling an
                // empty std::function throws and the caller would get an error answer instead of
                // the 405.
                Response answer = match.refusal_form && *match.refusal_form
                                      ? (*match.refusal_form)(405, "Method Not Allowed")
                                      : detail_response(405, "Method Not Allowed");
                // Set after the answer is built, so a 405 in the endpoint's own form carries Allow
                // too.
                answer.set_header("Allow", match.allowed_methods);
                return answer;
            }
            case EndpointTable::Outcome::Found: break;
        }
        // A NUL cannot travel whole through C strings (messages, drivers, PostgreSQL
        // text), so it is refused here rather than cut somewhere later.
        for (const auto& [name, value] : match.path_params) {
            if (value.find('\0') != std::string::npos) {
                return detail_response(400, "Path parameter '" + name + "' must not contain a NUL character.");
            }
        }
        request.set_path_params(std::move(match.path_params));
        return (*match.handler)(request);
    } catch (...) {
        // Nothing may escape to the server, whose Dispatch contract is that errors come back as
        // answers.
        return error_response(std::current_exception());
    }
}

std::optional<HeadRefusal> HttpApplication::check_head(const Request& head) const {
    try {
        const auto match = table_->match(head.method(), head.path());
        switch (match.outcome) {
            case EndpointTable::Outcome::NotFound:
            case EndpointTable::Outcome::MethodNotAllowed: {
                // Answered as the whole request would be, without reading its body.
                Request bodiless;
                bodiless.set_method(head.method());
                bodiless.set_path(head.path());
                // Going through handle gives the same status, form and Allow header as a full
                // request; false means the answer goes out at once and the connection closes.
                return HeadRefusal{handle(bodiless), false};
            }
            case EndpointTable::Outcome::Found: break;
        }
        if (!match.head_guard || !*match.head_guard) return std::nullopt;
        return (*match.head_guard)(head);
    } catch (...) {
        return HeadRefusal{error_response(std::current_exception()), false};
    }
}

Response HttpApplication::refusal(std::string_view method, std::string_view path, int status,
                                  std::string_view detail) const {
    try {
        const auto match = table_->match(method, path);
        // A path that exists only for other methods still has its form used; only an unknown path
        // goes straight to the plain detail answer.
        if (match.outcome != EndpointTable::Outcome::NotFound && match.refusal_form && *match.refusal_form) {
            return (*match.refusal_form)(status, detail);
        }
    } catch (...) {
        // A form that fails leaves the refusal in the host's own form.
    }
    return detail_response(status, detail);
}

int HttpApplication::bind(const std::string& host, int port) {
    const int bound = server_->bind(host, port);
    // Zero counts as failure as well as -1, so callers only ever see a positive port.
    if (bound <= 0) throw std::runtime_error("Cannot listen on " + host + ":" + std::to_string(port));
    return bound;
}

void HttpApplication::run() {
    if (!stop_requested_) server_->run();
}

void HttpApplication::serve(const std::string& host, int port) {
    bind(host, port);
    run();
}

int HttpApplication::start(const std::string& host, int port) {
    std::lock_guard lock(lifecycle_mutex_);
    if (serve_thread_.joinable()) throw std::logic_error("The application is already serving.");
    // Binding happens on the calling thread, so a failure throws to the caller before any thread
    // exists.
    const int bound = bind(host, port);
    serve_thread_ = std::thread([this] { run(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The wait ends when the server runs, when a stop is requested, or after ten seconds,
    // whichever comes first; the port is returned in each case.
    while (!server_->running() && !stop_requested_ && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return bound;
}

void HttpApplication::stop() {
    // The flag is set before the mutex is taken because start holds that mutex while it waits;
    // seeing the flag, start leaves its loop and releases it.
    stop_requested_ = true;
    if (server_) server_->stop();
    std::lock_guard lock(lifecycle_mutex_);
    // A thread cannot join itself, so a stop called on the serving thread returns without joining
    // and leaves that to a later call from another thread.
    if (serve_thread_.joinable() && serve_thread_.get_id() != std::this_thread::get_id()) serve_thread_.join();
}

}  // namespace vesk_core::http
